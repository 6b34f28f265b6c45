#!/usr/bin/env bash
# The plug-in's windows read as a screen reader reads them (atspi_windows.py): a D-Bus session of
# its own, in which the accessibility bus and its registry start on demand. Skipped (exit 77)
# when a program or package it needs is missing, a failure naming it under CI=true.
#   atspi_windows.sh HOST MODULE QUILLBOX PYTHON3
set -euo pipefail
host=$1 module=$2 quillbox=$3 python=$4
source "$(dirname "$0")/../support/require.sh"
require Xvfb xdotool dbus-run-session

# Not programs on the PATH: the accessibility bus's launcher and the Python module.
absent() {
  if in_ci; then
    echo "FAILED: $1 not installed (CI=true: a test does not skip for a missing program; scripts/install-deps.sh installs it)"
    exit 1
  fi
  echo "skipped: $1 not installed (scripts/install-deps.sh installs it)"
  exit 77
}
[ -x /usr/libexec/at-spi-bus-launcher ] || [ -x /usr/lib/at-spi2-core/at-spi-bus-launcher ] ||
  absent "at-spi2-core (at-spi-bus-launcher)"
"$python" -c 'import pyatspi' 2>/dev/null || absent "python3-pyatspi (import pyatspi in $python)"

# The accessibility bus's launcher puts its socket in the user's runtime folder under a fixed
# name: each run gets a runtime folder of its own, so that runs side by side (and a desktop
# session of the same user) never share or remove each other's bus.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
dbus-run-session -- "$python" "$(dirname "$0")/atspi_windows.py" "$host" "$module" "$quillbox"
