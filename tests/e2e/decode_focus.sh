#!/usr/bin/env bash
# End to end, with real input: the keys work in every showing of the encoder window as in the
# first. The first showing ends one way (END); in the second a click into the link box, then
# Shift+Tab back to a button (BUTTON) and Space must press that button.
#   decode_focus.sh HOST MODULE SCREEN_PROBE END BUTTON
#     END:    close (the "Закрыть" button), insert (after an encode), picture (the close picture)
#     BUTTON: help ("?"), encode ("Зашифровать"), close ("Закрыть"); or escape: Escape on "?"
set -euo pipefail
host=$1 module=$2 probe=$3 end=$4 button=$5
source "$(dirname "$0")/e2e_lib.sh"

# Designed places, in pixels of the 250 x 176 client area.
link_box="140 50"   # txtText (44..246, 41..60)
crypt="195 71"      # "Зашифровать" (145..246, 62..81)
close="76 164"      # "Закрыть" (45..108, 155..174)
insert="178 164"    # "Вставить в Quillbox" (112..245, 155..174)
picture="238 8"     # the close picture P(0) (230..246, 2..14)
copy_face() { pixels 34 32 6 119; }   # the copy button, enabled once a link is in

start_host "plugin=<a href='mailto:a@b'>x</a>" "plugin=<a href='mailto:c@d'>y</a>"

# ---- the first showing ------------------------------------------------------------------------
await_encoder_window
case $end in
  close) click $close ;;
  insert)
    before=$(copy_face)
    click $crypt
    await_change "$before" 34 32 6 119
    click $insert
    ;;
  picture) click $picture ;;
  *) echo "unknown END $end"; exit 2 ;;
esac
await_line '^DoModule='

# ---- the second showing -----------------------------------------------------------------------
# A window shown again without a start-up step keeps the first showing's result, but the second
# selection brings another link (c@d, y), which empties it: after an insert too, copy and insert
# are disabled and the tab order is the first showing's.
await_encoder_window
click $link_box
case $button in
  help)   steps=1 ;;
  encode) steps=2 ;;
  close)  steps=3 ;;
  escape) steps=1 ;;           # Escape with the "?" button focused, which takes every key
  *) echo "unknown BUTTON $button"; exit 2 ;;
esac
result_before=$(pixels 200 60 45 85)   # the result box
for _ in $(seq "$steps"); do key shift+Tab; done
if [ "$button" = escape ]; then key Escape; else key space; fi

case $button in
  help)
    await_window "Glyphveil"   # the help box
    key Return
    await_gone "Glyphveil"
    await_encoder_window       # still shown, and it has the keys again: Escape closes it
    key Escape
    ;;
  encode)
    # The link of c@d and y is in once the result box shows something new; then inserted.
    await_change "$result_before" 200 60 45 85
    click $insert
    ;;
  close | escape) ;;           # the key itself hid the window
esac
await_count '^DoModule=' 2
host_done

case $button in
  encode)
    [ "$(sed -n 3p "$work/out")" = "DoModule=4000" ] || fail "the second showing inserted nothing"
    sed -n 4p "$work/out" | grep -q 'mailto:&#99;&#64;&#100;' || fail "the second link is not c@d"
    ;;
  *) [ "$(sed -n 3p "$work/out")" = "DoModule=0" ] || fail "the second showing inserted something" ;;
esac
echo "ok"
