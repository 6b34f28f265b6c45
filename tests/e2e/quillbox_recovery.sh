#!/usr/bin/env bash
# Nothing typed is lost: quillbox edits a file, keeps a recovery copy a few seconds after the
# typing stops (0600 in a 0700 folder), is killed with SIGKILL, and at the next start offers the
# copy; Recover (Return) shows the file with the typed text as unsaved changes, which Ctrl+S
# saves. The file on disk is never touched by the copy itself, and once saved no copy is left.
# Copies of several tabs come back in the order of the tabs.
#   quillbox_recovery.sh QUILLBOX
set -euo pipefail
quillbox=$1

source "$(dirname "$0")/quillbox_lib.sh"
printf 'saved text\n' >"$work/page.html"
recovery=$XDG_STATE_HOME/quillbox/recovery

copies() { find "$recovery" -name '*.qbxr' 2>/dev/null || true; }

"$quillbox" "$work/page.html" 2>"$work/stderr" &
pid=$!
win=$(await_window '^page.html — Quillbox$') || fail "no quillbox window appeared: $(cat "$work/stderr")"
xdotool windowfocus --sync "$win"
xdotool type --delay 20 "typed "
titled "page.html* — Quillbox" || fail "typing did not mark the document: '$(title)'"

# The copy comes a few seconds after the last key.
copy=
for _ in $(seq 200); do
  copy=$(copies | head -n 1)
  [ -n "$copy" ] && grep -q "^typed saved text$" "$copy" && break
  copy=
  sleep 0.1
done
[ -n "$copy" ] || fail "no recovery copy with the typed text in $recovery: $(ls -la "$recovery" 2>&1)"
[ "$(stat -c %a "$copy")" = 600 ] || fail "the copy's mode is $(stat -c %a "$copy")"
[ "$(stat -c %a "$recovery")" = 700 ] || fail "the recovery folder's mode is $(stat -c %a "$recovery")"
grep -q "^path $work/page.html$" "$copy" || fail "the copy does not name its file: $(head -n 6 "$copy")"
grep -q "^encoding UTF-8$" "$copy" || fail "the copy does not name the encoding: $(head -n 6 "$copy")"

kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
pid=
[ "$(cat "$work/page.html")" = "saved text" ] || fail "the file changed: $(cat "$work/page.html")"

# The next start, without naming the file: the copy is offered, Return recovers it.
"$quillbox" 2>"$work/stderr" &
pid=$!
question=$(await_window '^Quillbox$') || fail "no recovery question appeared: $(cat "$work/stderr")"
xdotool windowfocus --sync "$question"
xdotool key Return
win=$(await_window '^page.html\* — Quillbox$') ||
  fail "the recovered file is not shown with unsaved changes: $(xdotool search --onlyvisible --name . getwindowname %@ 2>&1)"
[ "$(cat "$work/page.html")" = "saved text" ] || fail "recovering wrote the file by itself"
xdotool windowfocus --sync "$win"
xdotool key ctrl+s
holds "$work/page.html" "typed saved text" || fail "the recovered text was not saved: $(cat "$work/page.html")"
for _ in $(seq 100); do [ -z "$(copies)" ] && break; sleep 0.1; done
[ -z "$(copies)" ] || fail "copies left after saving: $(copies)"

quit_quillbox
[ -z "$(ls -A "$recovery")" ] || fail "left in the recovery folder: $(ls -A "$recovery")"

# Two tabs, the second edited first: after the kill they come back in the order of the tabs,
# not in the order their copies were written.
printf 'first\n' >"$work/a.html"
printf 'second\n' >"$work/b.html"
# Waits until a copy holds the line $1.
copied() {
  for _ in $(seq 200); do
    for copy in $(copies); do grep -qx "$1" "$copy" && return 0; done
    sleep 0.1
  done
  return 1
}
"$quillbox" "$work/a.html" "$work/b.html" 2>"$work/stderr" &
pid=$!
win=$(await_window '^b.html — Quillbox$') || fail "no quillbox window with two tabs: $(cat "$work/stderr")"
xdotool windowfocus --sync "$win"
xdotool type --delay 20 "B "
copied "B second" || fail "no recovery copy of the second tab"
xdotool key ctrl+Tab
titled "a.html — Quillbox" || fail "Ctrl+Tab did not go to the first tab: '$(title)'"
xdotool type --delay 20 "A "
copied "A first" || fail "no recovery copy of the first tab"
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
pid=

"$quillbox" 2>"$work/stderr" &
pid=$!
for expected in a.html b.html; do
  question=$(await_window '^Quillbox$') || fail "no recovery question for $expected: $(cat "$work/stderr")"
  xdotool windowfocus --sync "$question"
  xdotool key Return
  win=$(await_window "^$expected\* — Quillbox$" 10) ||
    fail "$expected was not recovered in its place: $(xdotool search --onlyvisible --name 'Quillbox' getwindowname %@ 2>&1)"
done
xdotool windowfocus --sync "$win"
xdotool key ctrl+Tab
titled "a.html* — Quillbox" || fail "the recovered tabs are not a.html, b.html: '$(title)'"
xdotool key ctrl+q
question=$(await_window '^Quillbox$' 10) || fail "quitting with two recovered tabs asked nothing"
xdotool windowfocus --sync "$question"
xdotool key alt+d
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Discard did not let quillbox end"
wait "$pid" || fail "quillbox exited with a failure: $(tail -3 "$work/stderr")"
pid=
[ "$(cat "$work/a.html")" = first ] && [ "$(cat "$work/b.html")" = second ] ||
  fail "the files changed: $(cat "$work/a.html" "$work/b.html")"
echo "passed"
