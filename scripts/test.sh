#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a normal build (every test, the Qt ones offscreen)
# and a sanitizer build (every test that needs no display).
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

scripts/build.sh normal
ctest --test-dir build --output-on-failure -j "$jobs"

scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE gui
