# Shared by the end-to-end scripts: sourced after `host` and `module` are set. Starts a virtual X
# server of the script's own (tests/support/xvfb.sh: Xvfb picks a free display and names it
# through -displayfd, so runs in parallel never meet), gives the script a scratch folder with its
# own hive and a copy of the module (its Plugins.ini is written there), and helpers that find the
# windows and drive them with real input. Without Xvfb or xdotool the script is skipped (exit
# 77), or fails under CI=true.

source "$(dirname "${BASH_SOURCE[0]}")/../support/require.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
require Xvfb xdotool

work=$(mktemp -d)
pid=
xvfb=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true
      [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb 1024x768x24 "$work" || exit 1
export QBX_REGISTRY=$work/registry.sqlite QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME
cp "$module" "$work/glyvel.qbx"

fail() { echo "$*"; echo "host said:"; cat "$work/out" "$work/err" 2>/dev/null; exit 1; }

# Starts the host with the steps given (see plugin_host.c) in the background.
start_host() {
  "$host" "$work/glyvel.qbx" "$@" >"$work/out" 2>"$work/err" &
  pid=$!
}

# Waits for the host to end and checks that it ended well (a crash is a failure).
host_done() {
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "host ended with status $status"
}

# Waits (bounded) until the host printed a line matching $1.
await_line() {
  for _ in $(seq 400); do
    grep -q "$1" "$work/out" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.025
  done
  grep -q "$1" "$work/out" 2>/dev/null || fail "the host never printed '$1'"
}

# Waits (bounded) until the host printed $2 lines matching $1.
await_count() {
  for _ in $(seq 400); do
    [ "$(grep -c "$1" "$work/out" 2>/dev/null)" -ge "$2" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.025
  done
  [ "$(grep -c "$1" "$work/out" 2>/dev/null)" -ge "$2" ] || fail "the host printed '$1' fewer than $2 times"
}

# The visible window of the platform's application whose title is exactly $1 (the encoder
# window has none), waited for; sets wid, X, Y, WIDTH and HEIGHT (its client area).
await_window() {
  wid=
  for _ in $(seq 400); do
    for w in $(xdotool search --onlyvisible --class qbxplatform 2>/dev/null); do
      if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]; then wid=$w; break 2; fi
    done
    kill -0 "$pid" 2>/dev/null || fail "the host ended while waiting for the window '$1'"
    sleep 0.025
  done
  [ -n "$wid" ] || fail "no window '$1'"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
}

# Waits (bounded) until no visible window of the application has the title $1.
await_gone() {
  for _ in $(seq 400); do
    local seen=
    for w in $(xdotool search --onlyvisible --class qbxplatform 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && seen=1
    done
    [ -z "$seen" ] && return 0
    sleep 0.025
  done
  fail "the window '$1' is still shown"
}

# Real input at a point of the client area of the window found last.
point() { xdotool mousemove --sync $((X + $1)) $((Y + $2)); }
click() { point "$1" "$2"; xdotool click "${3:-1}"; }
key() { xdotool key --clearmodifiers "$@"; }

# The encoder window (the visible window of the application with its client size, 250 x 176),
# waited for; sets wid, X, Y, WIDTH and HEIGHT.
await_encoder_window() {
  for _ in $(seq 400); do
    for w in $(xdotool search --onlyvisible --class qbxplatform 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      if [ "$WIDTH" = 250 ] && [ "$HEIGHT" = 176 ]; then wid=$w; return 0; fi
    done
    kill -0 "$pid" 2>/dev/null || fail "the host ended while waiting for the encoder window"
    sleep 0.025
  done
  fail "no encoder window"
}

# A checksum of what the screen shows in a rectangle of the window's client area: W H LEFT TOP.
# Needs `probe`, the path of screen_probe.
pixels() { "$probe" $((X + $3)) $((Y + $4)) "$1" "$2"; }

# Waits (bounded) until the rectangle shows something other than what it showed before.
await_change() {
  local before=$1; shift
  for _ in $(seq 400); do
    [ "$(pixels "$@")" != "$before" ] && return 0
    sleep 0.025
  done
  fail "the rectangle $* never changed"
}
