#!/usr/bin/env bash
# Under a virtual X server without a window manager, a form moved by its header follows the
# pointer until the left button is released (real input from xdotool). Usage: PROBE
# Exit 77 (skipped) without Xvfb or xdotool; a failure for it under CI=true.
set -euo pipefail
probe=$1
if [ -z "${DISPLAY:-}" ] || [ "${QBX_IN_XVFB:-}" != 1 ]; then
  source "$(dirname "$0")/../../support/require.sh"
  require Xvfb xdotool
  QBX_IN_XVFB=1 exec "$(dirname "$0")/../../support/with_xvfb.sh" 1024x768x24 "$0" "$@"
fi
unset QT_QPA_PLATFORM  # the real X server
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$probe" > "$out" &
pid=$!

# Waits (bounded) for the probe to report a line matching $1, and prints the last such line.
await() {
  for _ in $(seq 400); do
    if grep -q "$1" "$out"; then grep "$1" "$out" | tail -n 1; return 0; fi
    sleep 0.025
  done
  echo "probe never reported '$1'; it said:" >&2; cat "$out" >&2; kill "$pid" 2>/dev/null; exit 1
}
xy() { sed -E 's/.* ([0-9-]+),([0-9-]+)$/\1 \2/'; }

read -r x y < <(await '^shown' | xy)
[ "$x,$y" = "387,296" ] || { echo "shown at $x,$y, not centred on 1024x768" >&2; exit 1; }
xdotool mousemove --sync $((x + 20)) $((y + 5))
xdotool mousedown 1
await '^down' > /dev/null
xdotool mousemove --sync $((x + 70)) $((y + 35))
xdotool mousemove --sync $((x + 120)) $((y + 65))
await "^moved $((x + 100)),$((y + 60))$" > /dev/null
xdotool mouseup 1
read -r ux uy < <(await '^up 1' | xy)
[ "$ux,$uy" = "$((x + 100)),$((y + 60))" ] || { echo "released at $ux,$uy" >&2; exit 1; }
# After the release the window stays where it is.
xdotool mousemove --sync $((ux + 60)) $((uy + 40))
xdotool mousemove --sync $((ux + 20)) $((uy + 5))
xdotool click 3
read -r rx ry < <(await '^up 2' | xy)
[ "$rx,$ry" = "$ux,$uy" ] || { echo "the window moved after the release: $rx,$ry" >&2; exit 1; }
await '^closed' > /dev/null
wait "$pid"
echo "moved from $x,$y to $ux,$uy"
