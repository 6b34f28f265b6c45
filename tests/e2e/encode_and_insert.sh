#!/usr/bin/env bash
# End to end, with real input: a C host without Qt calls Plugin; under a virtual X server the
# test types into the encoder window and clicks "Зашифровать" and then "Вставить в Quillbox" at
# their designed pixel positions, then checks the text Plugin returned and DoModule.
#   encode_and_insert.sh HOST MODULE
# Exit 77 (skipped) when there is no Xvfb or xdotool (a failure under CI=true).
set -euo pipefail
host=$1 module=$2

source "$(dirname "$0")/e2e_lib.sh"

start_host "plugin=Hi <a href='mailto:a@b'>old</a>!"

await_encoder_window
# The link text box (44..246, 41..60): select all, type a new text.
click 145 50
key ctrl+a
xdotool type --delay 20 "Hi"
# "Зашифровать" (145..246, 62..81), then "Вставить в Quillbox" (112..245, 155..174), which is
# enabled once the link is in the result box: pressed until the host has its answer.
click 195 71
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  click 178 164
  sleep 0.1
done
host_done

expected='DoModule=4000
Hi <A HREF="mailto:&#97;&#64;&#98;">&#72;&#105;</A>!'
if [ "$(cat "$work/out")" != "$expected" ]; then
  echo "expected:"; echo "$expected"; echo "got:"; cat "$work/out"; cat "$work/err"; exit 1
fi
# The window was still loaded when the host ended: its unload step stored the address.
tr -d '\r' <"$work/Plugins.ini" | grep -qx 'Options=+FILL,+ADR=mailto:a@b' || {
  echo "Plugins.ini:"; cat "$work/Plugins.ini" 2>&1; exit 1; }
echo "ok"
