#!/usr/bin/env bash
# quillbox and the real glyvel.qbx under a virtual X server, driven by real input: open a copy of
# the example page, select all, open the Plugins menu with Alt+P, pick Glyphveil, click the
# encoder window's encode and insert buttons, save with Ctrl+S; the saved page must hold the new
# link in place of the old one, byte for byte, and one undo (saved again) must give the page back
# as it was. Then the plug-in once more, closed with its close button, and Ctrl+Q: quillbox exits
# with status 0 and the window's unload step has stored the address.
#   quillbox_e2e.sh BIN_DIR EXAMPLE
# Set QBX_E2E_SHOTS=DIR to keep screenshots of the steps.
set -euo pipefail
bin=$1 example=$2

source "$(dirname "$0")/../e2e/quillbox_lib.sh"
cp "$example" "$work/contact.html"
cp "$example" "$work/original.html"

# A copy of the module, so that its Plugins.ini stays in this folder. The expected page is what
# the plug-in's own encoder and splice make of the whole page as the selection.
cp "$bin/glyvel.qbx" "$work/plugins/"
"$bin/glyphveil" relink "$example" >"$work/expected.html"
if cmp -s "$work/expected.html" "$example"; then
  echo "the encoder left the example unchanged"; exit 1
fi

shot() { if [ -n "${QBX_E2E_SHOTS:-}" ]; then import -window root "$QBX_E2E_SHOTS/$1.png"; fi; }
# The encoder window's buttons, at their places in the form (twips / 15, from its top left
# corner; the form has no frame, so the window's place is its client's).
encode_button=(195 71)
insert_button=(178 164)
close_button=(76 164)
click_in() { # WINDOW X Y
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3))
  xdotool click 1
}
# The plug-in's window: a visible top-level window other than the editor's, larger than Qt's
# helper windows; waits up to 20 s for it.
plugin_window() {
  local id WINDOW X Y WIDTH HEIGHT SCREEN
  for id in $(xdotool search --onlyvisible --class quillbox 2>/dev/null); do
    [ "$id" = "$win" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ "$WIDTH" -gt 50 ] && [ "$HEIGHT" -gt 50 ]; then echo "$id"; return 0; fi
  done
  return 1
}
await_form() {
  for _ in $(seq 200); do
    plugin_window && return 0
    sleep 0.1
  done
  return 1
}
# Clicks the plug-in window's button at X Y until the window has gone (up to 10 s): a button
# that is not enabled yet ignores the click.
close_by() { # WINDOW X Y
  for _ in $(seq 100); do
    click_in "$1" "$2" "$3"
    plugin_window >/dev/null || return 0
    sleep 0.1
  done
  return 1
}
# Waits (up to 20 s) until the file $1 holds the bytes of $2.
await_file() {
  for _ in $(seq 200); do
    cmp -s "$1" "$2" && return 0
    sleep 0.1
  done
  return 1
}

"$bin/quillbox" "$work/contact.html" 2>"$work/stderr" &
pid=$!
win=$(await_window 'contact.html') || fail "no quillbox window appeared: $(cat "$work/stderr")"
xdotool windowfocus --sync "$win"
[ "$(title)" = "contact.html — Quillbox" ] || fail "the window's title is '$(title)'"

xdotool key ctrl+a
xdotool key alt+p
shot menu
xdotool key Return
form=$(await_form) || fail "the encoder window did not open: $(cat "$work/stderr")"
click_in "$form" "${encode_button[@]}"
shot encoded
# The insert button is enabled once the link is there; until then a click does nothing.
close_by "$form" "${insert_button[@]}" || fail "the encoder window did not close on insert"
titled "contact.html* — Quillbox" || fail "the changed page's title is '$(title)'"
xdotool key ctrl+s
await_file "$work/contact.html" "$work/expected.html" ||
  fail "the saved page is not the page with the link replaced: $(diff "$work/expected.html" "$work/contact.html" | head -5)"
shot saved

xdotool key ctrl+z
xdotool key ctrl+s
await_file "$work/contact.html" "$work/original.html" || fail "one undo did not bring the old link back"

# Once more, closed with "Закрыть": the window stays loaded, hidden, until quillbox quits; its
# unload step then stores the address (the page's) while the application still runs.
xdotool key ctrl+a
xdotool key alt+p
xdotool key Return
form=$(await_form) || fail "the encoder window did not open a second time"
close_by "$form" "${close_button[@]}" || fail "the encoder window did not close on Закрыть"
grep -q "ADR=mailto:ivan@example.ru" "$work/plugins/Plugins.ini" 2>/dev/null &&
  fail "the address was stored before the window was unloaded"

quit_quillbox
tr -d '\r' <"$work/plugins/Plugins.ini" | grep -qx "Options=+FILL,+ADR=mailto:ivan@example.ru" ||
  fail "quitting did not store the address: $(cat "$work/plugins/Plugins.ini" 2>&1)"
echo "passed"
