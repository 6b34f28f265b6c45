#!/usr/bin/env bash
# quillbox under a virtual X server, driven by real keys, with a module that crashes in its
# second Plugin call (crashlate.qbx, answering "{selection}") beside one that runs well
# (recorder.qbx, "[selection]"). The crash ends quillbox; the next start names the module,
# asks "Load it again?" and, answered No, runs without it while the other loads as before, and
# the text of the first call comes back from its recovery copy; the start after that names the
# module without asking. Once the file changes it is loaded again; after a second crash the
# question answered Yes loads it, and its first call runs.
#   module_crash_e2e.sh BIN_DIR FIXTURE_MODULES
set -euo pipefail
bin=$1 modules=$2

source "$(dirname "$0")/../e2e/quillbox_lib.sh"
cp "$modules/crashlate.qbx" "$modules/recorder.qbx" "$work/plugins/"
printf 'hello' >"$work/page.txt"

run=0
# Starts quillbox on the page, its standard error in $work/stderr.N; sets pid.
start() {
  run=$((run + 1))
  "$bin/quillbox" "$work/page.txt" 2>"$work/stderr.$run" &
  pid=$!
}
err() { cat "$work/stderr.$run"; }
# Waits for the editor's window and gives it the keyboard; sets win.
editor() {
  win=$(await_window 'page.txt') || fail "no quillbox window appeared: $(err)"
  xdotool windowfocus --sync "$win"
}
# The whole text through the first entry of the Plugins menu.
first_plugin() {
  xdotool key ctrl+a
  xdotool key alt+p
  xdotool key Return
}
# Saves and waits (up to 10 s) until the page holds $1.
saved_as() {
  xdotool key ctrl+s
  holds "$work/page.txt" "$1" || fail "the page holds '$(cat "$work/page.txt")', not '$1'"
}
# Waits (up to 10 s) for quillbox to end; its exit status in `ended`.
await_end() {
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "quillbox did not end"
  ended=0
  wait "$pid" || ended=$?
  pid=
}
quit() {
  xdotool key ctrl+q
  await_end
  [ "$ended" -eq 0 ] || fail "quillbox exited with status $ended: $(err)"
}
# The question box (titled "Quillbox" alone), answered with the key $1.
answer() {
  local box
  box=$(await_window '^Quillbox$') || fail "no question appeared: $(err)"
  xdotool windowfocus --sync "$box"
  xdotool key "$1"
}
recovery=$XDG_STATE_HOME/quillbox/recovery
# Waits (up to 20 s) for the recovery copy of the page to hold $1.
await_copy() {
  for _ in $(seq 200); do
    grep -qxF "$1" "$recovery"/*.qbxr 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no recovery copy holds '$1': $(ls -la "$recovery" 2>&1)"
}
# quillbox dies in the crashing module's second call, the first one's text ($1) in its copy.
crash() {
  start
  editor
  first_plugin
  await_copy "$1"
  first_plugin
  await_end
  # By the crash's signal: SIGSEGV, or SIGABRT where a sanitizer reports the crash first.
  [ "$ended" -eq $((128 + 11)) ] || [ "$ended" -eq $((128 + 6)) ] ||
    fail "quillbox did not end by its crash's signal (status $ended): $(err)"
  ls "$work/state/quillbox/" | grep -q '^module-call-' || fail "no mark of the call was left"
}
question="Crashes late (crashlate.qbx) stopped Quillbox during Plugin; it was not loaded. Load it again?"
left_out="$work/plugins/crashlate.qbx: stopped Quillbox during Plugin at an earlier start (Crashes late); left out"

crash "{hello}"

# Asked, answered No: the menu's first entry is the recorder now. The text comes back.
start
answer Escape
editor
answer Return  # Recover
editor
grep -qF "quillbox: $question" "$work/stderr.$run" || fail "the question was not said: $(err)"
first_plugin
saved_as "[{hello}]"
quit
grep -qF "$left_out" "$work/stderr.$run" || fail "the module left out was not named: $(err)"

# Answered once: named, not asked.
start
editor
first_plugin
saved_as "[[{hello}]]"
quit
grep -qF "$left_out" "$work/stderr.$run" || fail "the module left out was not named again: $(err)"
grep -qF "Load it again?" "$work/stderr.$run" && fail "asked again: $(err)"

# A new file (a newer modification time) is loaded and probed as any new module.
touch "$work/plugins/crashlate.qbx"
crash "{[[{hello}]]}"
start
answer alt+y
editor
answer Return  # Recover
editor
first_plugin
saved_as "{{[[{hello}]]}}"
quit
grep -qF "left out" "$work/stderr.$run" && fail "loaded again, yet named as left out: $(err)"
echo "passed"
