#!/usr/bin/env bash
# quillbox under a virtual X server, driven by real keys: Replace (Ctrl+H) replaces every match
# as one undo step, and both Ctrl+Y and Ctrl+Shift+Z redo it. Each state is checked by saving
# (Ctrl+S) and reading the file.
#   quillbox_keys.sh QUILLBOX
set -euo pipefail
quillbox=$1

source "$(dirname "$0")/quillbox_lib.sh"
printf 'one cat, two Cat\n' >"$work/page.html"
printf 'one cat, two Cat\n' >"$work/original.html"
printf 'one dog, two dog\n' >"$work/replaced.html"

# Saves and waits (up to 10 s) until the file holds the bytes of $1.
saved_as() {
  xdotool key ctrl+s
  for _ in $(seq 100); do
    cmp -s "$work/page.html" "$1" && return 0
    sleep 0.1
  done
  return 1
}

"$quillbox" "$work/page.html" 2>"$work/stderr" &
pid=$!
win=$(await_window 'page.html') || fail "no quillbox window appeared: $(cat "$work/stderr")"
xdotool windowfocus --sync "$win"

xdotool key ctrl+h
xdotool type --delay 20 cat
xdotool key Tab
xdotool type --delay 20 dog
xdotool key alt+a
xdotool key Escape
saved_as "$work/replaced.html" || fail "Replace All did not replace both: $(cat "$work/page.html")"

xdotool key ctrl+z
saved_as "$work/original.html" || fail "one undo did not take back Replace All: $(cat "$work/page.html")"
xdotool key ctrl+y
saved_as "$work/replaced.html" || fail "Ctrl+Y did not redo: $(cat "$work/page.html")"
xdotool key ctrl+z
saved_as "$work/original.html" || fail "the second undo did nothing: $(cat "$work/page.html")"
xdotool key ctrl+shift+z
saved_as "$work/replaced.html" || fail "Ctrl+Shift+Z did not redo: $(cat "$work/page.html")"

quit_quillbox
echo "passed"
