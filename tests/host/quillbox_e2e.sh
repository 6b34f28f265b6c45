#!/usr/bin/env bash
# quillbox under a virtual X server, driven by real key presses: open a copy of the example page,
# select all, open the Plugins menu with Alt+P, run the plug-in, save with Ctrl+S; the saved page
# must hold the new link in place of the old one, byte for byte, and one undo (saved again) must
# give the page back as it was.
#   quillbox_e2e.sh BIN_DIR FIXTURE_MODULES EXAMPLE
# Set QBX_E2E_SHOTS=DIR to keep screenshots of the steps.
set -euo pipefail
bin=$1 modules=$2 example=$3

if [ -z "${QBX_E2E_INNER:-}" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is not installed; skipped"
    exit 77
  fi
  exec env QBX_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d /tmp/quillbox_e2e_XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM
export QBX_REGISTRY=$work/registry.sqlite XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export QUILLBOX_PLUGIN_PATH=$work/plugins
mkdir -p "$work/plugins"
cp "$example" "$work/contact.html"
cp "$example" "$work/original.html"

# The recording fixture answers with the page the encoder makes of the selection.
cp "$modules/recorder.qbx" "$work/plugins/"
"$bin/glyphveil" relink "$example" >"$work/expected.html"
export QBX_FIXTURE_RESULT_FILE=$work/expected.html QBX_FIXTURE_LOG=$work/calls.log
if cmp -s "$work/expected.html" "$example"; then
  echo "the encoder left the example unchanged"; exit 1
fi

fail() { echo "FAILED: $*"; exit 1; }
shot() { if [ -n "${QBX_E2E_SHOTS:-}" ]; then import -window root "$QBX_E2E_SHOTS/$1.png"; fi; }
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
win=$(timeout 20 xdotool search --sync --onlyvisible --name 'contact.html' | head -n1) ||
  fail "no quillbox window appeared: $(cat "$work/stderr")"
xdotool windowfocus --sync "$win"

xdotool key ctrl+a
xdotool key alt+p
shot menu
xdotool key Return
xdotool key ctrl+s
await_file "$work/contact.html" "$work/expected.html" ||
  fail "the saved page is not the page with the link replaced: $(diff "$work/expected.html" "$work/contact.html" | head -5)"
grep -q "strSelTXT=" "$work/calls.log" || fail "the plug-in was not called"
shot saved

xdotool key ctrl+z
xdotool key ctrl+s
await_file "$work/contact.html" "$work/original.html" || fail "one undo did not bring the old link back"

xdotool key ctrl+q
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "quillbox did not quit on Ctrl+Q"
wait "$pid" || fail "quillbox exited with a failure"
pid=
echo "passed"
