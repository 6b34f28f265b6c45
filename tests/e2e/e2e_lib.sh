# Shared by the end-to-end scripts: sourced after `host` and `module` are set. Runs the script
# again under a virtual X server (exit 77, skipped, without xvfb-run or xdotool), gives it a
# scratch folder with its own hive and a copy of the module (its Plugins.ini is written there),
# and helpers that find the windows and drive them with real input.

if [ -z "${QBX_E2E_INSIDE:-}" ]; then
  command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || {
    echo "xvfb-run or xdotool missing: skipped"; exit 77; }
  export QBX_E2E_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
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
