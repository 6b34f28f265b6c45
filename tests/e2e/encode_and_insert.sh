#!/usr/bin/env bash
# End to end, with real input: a C host without Qt calls Plugin; under a virtual X server the
# test types into the encoder window and clicks "Зашифровать" and then "Вставить в Quillbox" at
# their designed pixel positions, then checks the text Plugin returned and DoModule.
#   encode_and_insert.sh HOST MODULE
# Exit 77 (skipped) when there is no xvfb-run or xdotool.
set -euo pipefail
host=$1 module=$2

if [ -z "${QBX_E2E_INSIDE:-}" ]; then
  command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || {
    echo "xvfb-run or xdotool missing: skipped"; exit 77; }
  export QBX_E2E_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export QBX_REGISTRY=$work/registry.sqlite QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME
# A copy of the module in the test's folder: its Plugins.ini is written there, not in the build.
cp "$module" "$work/glyvel.qbx"

"$host" "$work/glyvel.qbx" "plugin=Hi <a href='mailto:a@b'>old</a>!" >"$work/out" 2>"$work/err" &
pid=$!

# The encoder window: the only visible top-level window of the application the platform made
# for the host (class "qbxplatform"), 250 x 176 pixels.
wid=$(timeout 20 xdotool search --sync --onlyvisible --class qbxplatform | head -1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 250 ] && [ "$HEIGHT" = 176 ] || { echo "window is ${WIDTH}x${HEIGHT}"; exit 1; }

click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; }
# The link text box (44..246, 41..60): select all, type a new text.
click 145 50
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "Hi"
# "Зашифровать" (145..246, 62..81), then "Вставить в Quillbox" (112..245, 155..174), which is
# enabled once the link is in the result box: pressed until the host has its answer.
click 195 71
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  click 178 164
  sleep 0.1
done
wait "$pid" || { echo "host failed:"; cat "$work/err"; exit 1; }

expected='DoModule=4000
Hi <A HREF="mailto:&#97;&#64;&#98;">&#72;&#105;</A>!'
if [ "$(cat "$work/out")" != "$expected" ]; then
  echo "expected:"; echo "$expected"; echo "got:"; cat "$work/out"; cat "$work/err"; exit 1
fi
# The window was still loaded when the host ended: its unload step stored the address.
tr -d '\r' <"$work/Plugins.ini" | grep -qx 'Options=+FILL,+ADR=mailto:a@b' || {
  echo "Plugins.ini:"; cat "$work/Plugins.ini" 2>&1; exit 1; }
echo "ok"
