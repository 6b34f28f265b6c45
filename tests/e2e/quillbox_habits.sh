#!/usr/bin/env bash
# quillbox at QT_SCALE_FACTOR=2 on a 1280x900 screen, driven by real keys: the window opens
# within the screen (its status bar on it), and Ctrl+G goes to the line typed; what is typed
# there is saved at the start of that line.
#   quillbox_habits.sh QUILLBOX
set -euo pipefail
quillbox=$1

QBX_E2E_SCREEN=1280x900
source "$(dirname "$0")/quillbox_lib.sh"
printf 'one\ntwo\nthree\nfour\n' >"$work/page.html"

QT_SCALE_FACTOR=2 "$quillbox" "$work/page.html" 2>"$work/stderr" &
pid=$!
win=$(await_window '^page.html — Quillbox$') || fail "no quillbox window appeared: $(cat "$work/stderr")"
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 900 ] ||
  fail "the window (${WIDTH}x${HEIGHT} at $X,$Y) does not fit the 1280x900 screen"

xdotool windowfocus --sync "$win"
xdotool key ctrl+g
dialog=$(await_window '^Go to Line$' 10) || fail "Ctrl+G opened no dialog"
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a
xdotool type --delay 20 3
xdotool key Return
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Go to Line$' >/dev/null || break; sleep 0.1; done
xdotool windowfocus --sync "$win"
xdotool type --delay 20 "X "
xdotool key ctrl+s
for _ in $(seq 100); do [ "$(sed -n 3p "$work/page.html")" = "X three" ] && break; sleep 0.1; done
[ "$(sed -n 3p "$work/page.html")" = "X three" ] ||
  fail "the typing did not land at the start of line 3: $(cat "$work/page.html")"

quit_quillbox
echo "passed"
