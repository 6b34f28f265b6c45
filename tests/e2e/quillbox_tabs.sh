#!/usr/bin/env bash
# quillbox with two files on its command line, driven by real keys: both open in tabs of one
# window, the title follows the current tab, Ctrl+Tab goes round them, each tab saves its own
# file (Ctrl+S), Ctrl+W asks about unsaved changes before it closes a tab, and Ctrl+Q quits.
#   quillbox_tabs.sh QUILLBOX
set -euo pipefail
quillbox=$1

source "$(dirname "$0")/quillbox_lib.sh"
printf 'first\n' >"$work/a.html"
printf 'second\n' >"$work/b.html"


"$quillbox" "$work/a.html" "$work/b.html" 2>"$work/stderr" &
pid=$!
win=$(await_window 'Quillbox') || fail "no quillbox window appeared: $(cat "$work/stderr")"
[ "$(xdotool search --onlyvisible --name 'Quillbox' | wc -l)" = 1 ] || fail "more than one window"
xdotool windowfocus --sync "$win"
titled "b.html — Quillbox" || fail "the last file is not the current tab: '$(title)'"

xdotool key ctrl+Tab
titled "a.html — Quillbox" || fail "Ctrl+Tab did not go to the first tab: '$(title)'"
xdotool type --delay 20 "A "
titled "a.html* — Quillbox" || fail "typing did not mark the tab changed: '$(title)'"
xdotool key ctrl+s
holds "$work/a.html" "A first" || fail "Ctrl+S did not save the first tab: $(cat "$work/a.html")"
titled "a.html — Quillbox" || fail "saving left the mark: '$(title)'"

xdotool key ctrl+Tab
titled "b.html — Quillbox" || fail "Ctrl+Tab did not go to the second tab: '$(title)'"
xdotool type --delay 20 "B "
# Ctrl+W asks; Escape cancels, and the tab stays.
xdotool key ctrl+w
question=$(await_window '^Quillbox$' 10) || fail "Ctrl+W on an unsaved tab asked nothing"
xdotool windowfocus --sync "$question"
xdotool key Escape
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Quillbox$' >/dev/null || break; sleep 0.1; done
xdotool windowfocus --sync "$win"
titled "b.html* — Quillbox" || fail "cancelling closed the tab: '$(title)'"
xdotool key ctrl+s
holds "$work/b.html" "B second" || fail "Ctrl+S did not save the second tab: $(cat "$work/b.html")"
[ "$(cat "$work/a.html")" = "A first" ] || fail "saving the second tab changed the first"
xdotool key ctrl+w
titled "a.html — Quillbox" || fail "Ctrl+W did not close the saved tab: '$(title)'"

quit_quillbox
echo "passed"
