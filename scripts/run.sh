#!/usr/bin/env bash
# Builds and shows the main job: glyphveil encoding an address into a hidden mailto link.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh normal >/dev/null
if [ -x build/bin/glyphveil ]; then
  build/bin/glyphveil encode "${1:-mailto:ivan@example.ru}" "${2:-Напишите мне}"
else
  echo "glyphveil is not built yet; the platform layer's tests:"
  ctest --test-dir build -LE gui
fi
