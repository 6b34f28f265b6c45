# Shared by the end-to-end scripts that drive quillbox itself: sourced after the script's own
# arguments are read. Starts a virtual X server of its own (tests/support/xvfb.sh; QBX_E2E_SCREEN,
# 1280x800 unless set; exit 77, skipped, without Xvfb or xdotool, or a failure naming it under
# CI=true) and gives the script a scratch folder `work` with its own hive, XDG folders and an
# empty plug-in folder; `pid` is the quillbox to stop on the way out. Then the steps the scripts
# share: waiting for a window, its title or a file's text, and quitting with Ctrl+Q.

source "$(dirname "${BASH_SOURCE[0]}")/../support/require.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
require Xvfb xdotool

work=$(mktemp -d "/tmp/$(basename "$0" .sh)_XXXXXX")
pid=
xvfb=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "${QBX_E2E_SCREEN:-1280x800}x24" "$work" || exit 1

unset QT_QPA_PLATFORM QT_SCALE_FACTOR
export QBX_REGISTRY=$work/registry.sqlite XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
export QUILLBOX_PLUGIN_PATH=$work/plugins
mkdir -p "$work/plugins"

fail() { echo "FAILED: $*"; exit 1; }

# The first visible window whose name matches the pattern $1, waited for (up to $2 s, 20
# unless given); nothing and a failure status when none came.
await_window() {
  local found
  found=$(timeout "${2:-20}" xdotool search --sync --onlyvisible --name "$1") || return 1
  echo "${found%%$'\n'*}"
}

# The title of the quillbox window `win`.
title() { xdotool getwindowname "$win"; }
# Waits (up to 10 s) until the window's title is $1.
titled() {
  for _ in $(seq 100); do
    [ "$(title)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits (up to 10 s) until the file $1 holds the text $2 (a last newline aside).
holds() {
  for _ in $(seq 100); do
    [ "$(cat "$1" 2>/dev/null)" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# Quits the focused quillbox with Ctrl+Q: it must end within 10 s with status 0.
quit_quillbox() {
  xdotool key ctrl+q
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "quillbox did not quit on Ctrl+Q"
  wait "$pid" || fail "quillbox exited with a failure: $(tail -3 "$work/stderr")"
  pid=
}
