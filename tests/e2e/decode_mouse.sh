#!/usr/bin/env bash
# End to end, with real input: the encoder window's mouse after a push-button's Click that ran
# the message pump (the encoder pumps after every character). A left click on the close picture
# unloads the window after an encode, after a copy, after two encodes and after a drag by the
# header; the encode button is not left drawn pressed.
#   decode_mouse.sh HOST MODULE CASE SCREEN_PROBE     CASE: encode | copy | twice | drag
set -euo pipefail
host=$1 module=$2 case=$3 probe=$4
source "$(dirname "$0")/e2e_lib.sh"

# Designed places, in pixels of the 250 x 176 client area.
crypt="195 71"      # "Зашифровать" (145..246, 62..81)
copy="23 148"       # the copy button (6..40, 118..177)
close="238 8"       # the close picture P(0) (230..246, 2..14)
header="100 8"      # the header label (0..229, 1..15)

start_host "plugin=<a href='mailto:a@b'>x</a>"
await_encoder_window

# The copy button's face, to see when the link is in the result box (it is enabled then).
copy_face() { pixels 34 32 6 119; }
encode() {
  local before; before=$(copy_face)
  click $crypt
  [ -n "${1:-}" ] && await_change "$before" 34 32 6 119
  return 0
}

# The encode button's face with the pointer over it after the click, and then once the pointer
# has left: both the released face (the focused one; hover comes with the next move over it).
released_after_click() {
  local over away
  over=$(pixels 101 19 145 62)
  point 195 120
  away=$(pixels 101 19 145 62)
  [ "$over" = "$away" ] || fail "the encode button stayed drawn pressed after its click"
}

case $case in
  encode) encode wait ;;
  copy)   encode wait; click $copy ;;
  twice)  encode wait; released_after_click; click $crypt; released_after_click ;;
  drag)
    encode wait
    x0=$X y0=$Y
    point $header
    xdotool mousedown 1
    xdotool mousemove --sync $((X + 160)) $((Y + 48))
    xdotool mouseup 1
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    [ "$X,$Y" = "$((x0 + 60)),$((y0 + 40))" ] || fail "dragged from $x0,$y0 to $X,$Y"
    ;;
  *) echo "unknown case $case"; exit 2 ;;
esac

# The close picture: a left click unloads the window, which ends the showing with nothing
# inserted; unloading stored the address.
click $close
await_line '^DoModule=0$'
host_done
tr -d '\r' <"$work/Plugins.ini" | grep -qx 'Options=+FILL,+ADR=mailto:a@b' || fail "the unload step did not run"
echo "ok"
