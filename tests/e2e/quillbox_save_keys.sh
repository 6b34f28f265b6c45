#!/usr/bin/env bash
# The "save the changes?" questions answered with Alt and a button's underlined letter, in the
# language given: for one document (Ctrl+W) Cancel keeps the tab, Save saves it, Discard closes
# it leaving the file as it was; for several (Ctrl+Q) Cancel keeps the window and Save All saves
# both before quillbox ends. Save of a file another program deleted asks first, with the same
# keys: Cancel leaves it deleted, Save writes it again.
#   quillbox_save_keys.sh QUILLBOX LANG SAVE SAVE_ALL DISCARD CANCEL
# (the four keys are X key names of the buttons' letters: s a d c in English, Cyrillic_es ... in
# Russian)
set -euo pipefail
quillbox=$1 language=$2 save=$3 save_all=$4 discard=$5 cancel=$6

source "$(dirname "$0")/quillbox_lib.sh"
for name in a b c d; do printf '%s\n' "$name" >"$work/$name.html"; done

# Answers the question that shows (a window titled just "Quillbox") with Alt+$1; waits until it
# has gone.
answer() {
  local question
  question=$(await_window '^Quillbox$' 10) || fail "no question was asked before Alt+$1"
  xdotool windowfocus --sync "$question"
  xdotool key "alt+$1"
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Quillbox$' >/dev/null || break
    sleep 0.1
  done
  xdotool search --onlyvisible --name '^Quillbox$' >/dev/null && fail "Alt+$1 did not answer the question"
  xdotool windowfocus --sync "$win"
}

# The file of the current tab, from the window's title ("c.html* — Quillbox").
current() { title | sed 's/\*\? — Quillbox$//'; }
# Waits (up to 10 s) until the current tab is another file than $1.
moved_from() {
  for _ in $(seq 100); do
    [ "$(current)" != "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

LANG=$language LANGUAGE= LC_ALL= "$quillbox" "$work/a.html" "$work/b.html" "$work/c.html" \
  "$work/d.html" 2>"$work/stderr" &
pid=$!
win=$(await_window 'Quillbox') || fail "no quillbox window appeared: $(cat "$work/stderr")"
xdotool windowfocus --sync "$win"
titled "d.html — Quillbox" || fail "the last file is not the current tab: '$(title)'"
for name in d a b c; do
  titled "$name.html — Quillbox" || fail "Ctrl+Tab did not go to $name.html: '$(title)'"
  xdotool type --delay 20 "typed "
  titled "$name.html* — Quillbox" || fail "typing did not mark $name.html changed"
  xdotool key ctrl+Tab
done
xdotool key ctrl+shift+Tab
titled "c.html* — Quillbox" || fail "Ctrl+Shift+Tab did not go back to c.html: '$(title)'"

# The file deleted meanwhile: Ctrl+S asks; Cancel leaves it deleted, Save writes it again.
rm "$work/c.html"
xdotool key ctrl+s
answer "$cancel"
[ -e "$work/c.html" ] && fail "Cancel in the question about the deleted c.html saved it"
xdotool key ctrl+s
answer "$save"
holds "$work/c.html" "typed c" || fail "Save did not write the deleted c.html again"
xdotool type --delay 20 "again "
titled "c.html* — Quillbox" || fail "typing did not mark c.html changed: '$(title)'"

# One document: Cancel keeps the tab, Save saves and closes it.
xdotool key ctrl+w
answer "$cancel"
titled "c.html* — Quillbox" || fail "Cancel closed the tab: '$(title)'"
xdotool key ctrl+w
answer "$save"
holds "$work/c.html" "typed again c" || fail "Save did not save c.html: $(cat "$work/c.html")"
moved_from c.html || fail "Save did not close the tab: '$(title)'"

# Discard closes the next tab and leaves its file alone.
gone=$(current)
xdotool key ctrl+w
answer "$discard"
moved_from "$gone" || fail "Discard did not close $gone: '$(title)'"
[ "$(cat "$work/$gone")" = "${gone%.html}" ] || fail "Discard changed $gone: $(cat "$work/$gone")"

# Several documents: Cancel keeps the window, Save All saves both and quillbox ends.
left=()
for name in a b c d; do [ "$name.html" = "$gone" ] || [ "$name" = c ] || left+=("$name"); done
xdotool key ctrl+q
answer "$cancel"
kill -0 "$pid" 2>/dev/null || fail "Cancel let quillbox end"
xdotool key ctrl+q
await_window '^Quillbox$' 10 >/dev/null || fail "Ctrl+Q with two unsaved tabs asked nothing"
question=$(await_window '^Quillbox$' 10)
xdotool windowfocus --sync "$question"
xdotool key "alt+$save_all"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Save All did not let quillbox end"
wait "$pid" || fail "quillbox exited with a failure: $(tail -3 "$work/stderr")"
pid=
for name in "${left[@]}"; do
  [ "$(cat "$work/$name.html")" = "typed $name" ] || fail "Save All did not save $name.html: $(cat "$work/$name.html")"
done
echo "passed"
