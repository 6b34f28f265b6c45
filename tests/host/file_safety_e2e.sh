#!/usr/bin/env bash
# quillbox under a virtual X server, driven by real keys, saving files that another program
# changed behind its back: a file with a second hard link (both names read the saved text, one
# file), a rewrite at the same size with its modification time put back (Save asks; Escape
# keeps the other program's text), and a symbolic link put in the file's place (Save asks,
# Escape writes nothing through it; Save As, the default, writes the text where the user says).
#   file_safety_e2e.sh QUILLBOX
set -euo pipefail
quillbox=$1

source "$(dirname "$0")/../e2e/quillbox_lib.sh"
# Waits (up to 10 s) until the file $1 holds $2; else the test fails saying what it holds.
must_hold() { holds "$1" "$2" || fail "$1 holds '$(cat "$1" 2>&1)', not '$2'"; }
# Opens $1 in a new quillbox and types "new " at the start; sets pid and win.
open_and_type() {
  "$quillbox" "$1" 2>"$work/stderr" &
  pid=$!
  win=$(await_window "$(basename "$1")") || fail "no quillbox window appeared: $(cat "$work/stderr")"
  xdotool windowfocus --sync "$win"
  xdotool key ctrl+Home
  xdotool type --delay 20 "new "
}
# The question box (titled "Quillbox" alone), answered with the key $1.
answer() {
  local box
  box=$(await_window '^Quillbox$') ||
    fail "no question appeared: $(cat "$work/stderr"); windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>&1 | tr "\n" "|")"
  xdotool windowfocus --sync "$box"
  xdotool key "$1"
  for _ in $(seq 100); do
    if ! xdotool search --onlyvisible --name '^Quillbox$' >/dev/null 2>&1; then
      # Without a window manager nobody hands the keyboard back.
      xdotool windowfocus --sync "$win" 2>/dev/null || true
      return 0
    fi
    sleep 0.1
  done
  fail "the question stayed open"
}
# Ends quillbox without saving again (its text is no one's to keep here).
stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}
# Rewrites $1 in place with $2 (the same size) and puts its modification time back.
rewrite_keeping_time() {
  local before
  before=$(stat -c %Z "$1")
  touch -r "$1" "$work/stamp"
  sleep 1.1  # the status time moves on visibly
  printf '%s' "$2" >"$1"
  touch -m -r "$work/stamp" "$1"
  [ "$(stat -c %Z "$1")" != "$before" ] || fail "the status time did not move"
}

# A second hard link: the save writes the one file both names read.
printf 'old' >"$work/p.html"
ln "$work/p.html" "$work/q.html"
open_and_type "$work/p.html"
xdotool key ctrl+s
must_hold "$work/q.html" "new old"
must_hold "$work/p.html" "new old"
[ "$(stat -c %i "$work/p.html")" = "$(stat -c %i "$work/q.html")" ] || fail "the hard link was split"
[ "$(stat -c %h "$work/p.html")" = 2 ] || fail "the file has $(stat -c %h "$work/p.html") names"
stop

# The same size, the time put back: Save asks, and Escape keeps the other program's text.
printf 'abc' >"$work/r.html"
open_and_type "$work/r.html"
rewrite_keeping_time "$work/r.html" "xyz"
xdotool key ctrl+s
answer Escape
must_hold "$work/r.html" "xyz"
stop

# A link put in the file's place, to a file with the very bytes it had: Escape writes nothing
# through it; Save As writes elsewhere.
printf 'old' >"$work/p5.html"
printf 'old' >"$work/other.txt"
open_and_type "$work/p5.html"
rm "$work/p5.html"
ln -s other.txt "$work/p5.html"
xdotool key ctrl+s
answer Escape
must_hold "$work/other.txt" "old"
[ -L "$work/p5.html" ] || fail "the link is gone"
xdotool key ctrl+s
answer Return  # Save As…
dialog=$(await_window '^Save As$') || fail "no Save As dialog appeared: $(cat "$work/stderr")"
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a
xdotool type --delay 20 "$work/saved.html"
xdotool key Return
must_hold "$work/saved.html" "new old"
must_hold "$work/other.txt" "old"
[ -L "$work/p5.html" ] || fail "the link is gone"
[ "$(xdotool getwindowname "$win")" = "saved.html — Quillbox" ] ||
  fail "the window's title is '$(xdotool getwindowname "$win")'"
xdotool windowfocus --sync "$win"
quit_quillbox
echo "passed"
