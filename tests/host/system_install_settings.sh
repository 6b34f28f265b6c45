#!/usr/bin/env bash
# Settings in a system install: the tree installed by root (`cmake --install` into a root-owned
# prefix, as the package puts it under /usr), quillbox run by an ordinary user (nobody) under a
# virtual X server with the plug-in found beside it. The user opens Plugins > Settings >
# Glyphveil, unticks the gradient and presses OK; quillbox quits and starts again, and the dialog
# shows the box unticked (its pixels are those seen after the click) and OK keeps the value. The
# value lives in the user's copy of Plugins.ini; nothing under the prefix changes.
#   system_install_settings.sh BUILD_DIR
# Root only (label "root"): exit 77 otherwise. Exit 77 also without Xvfb or xdotool (a failure
# under CI=true).
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(dirname "$0")
source "$here/../support/require.sh"
source "$here/../support/xvfb.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing into a root-owned prefix needs root"
  exit 77
fi
require Xvfb xdotool setpriv
user=65534  # nobody

work=$(mktemp -d /tmp/quillbox_system_settings_XXXXXX)
chmod 755 "$work"
pid= xvfb=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; echo "quillbox said:"; cat "$work/stderr" 2>/dev/null; exit 1; }

cmake --install "$build" --prefix "$work/usr" >/dev/null
prefix=$(cd "$work/usr" && pwd -P)
installed_before=$(cd "$prefix" && find . -printf '%p %m %s %T@\n' | sort)
mkdir -p "$work/home"
chown "$user:$user" "$work/home"

start_xvfb 1024x768x24 "$work" || exit 1
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QUILLBOX_PLUGIN_PATH XDG_CONFIG_HOME XDG_DATA_HOME \
      XDG_STATE_HOME XDG_CACHE_HOME QBX_REGISTRY
mkdir -m 700 "$work/runtime" "$work/home/runtime"
chown "$user:$user" "$work/home/runtime"
export XDG_RUNTIME_DIR=$work/runtime

probe=$build/bin/screen_probe
dialog="Настройки плагина Glyphveil ver 1.0.32"
store=$work/home/.config/quillbox/virtual-store$prefix/lib/quillbox/plugins/Plugins.ini

# Starts the installed quillbox as the user and waits for its window. `pid` is quillbox's own
# (setpriv and env replace themselves by it), and it dies with this script whatever ends it.
start_quillbox() {
  setpriv --reuid="$user" --regid="$user" --clear-groups --pdeathsig KILL -- \
    env HOME="$work/home" TMPDIR="$work/home" XDG_RUNTIME_DIR="$work/home/runtime" \
    "$prefix/bin/quillbox" 2>"$work/stderr" &
  pid=$!
  win=$(timeout 20 xdotool search --sync --onlyvisible --class quillbox | head -n 1) ||
    fail "no quillbox window appeared"
  xdotool windowfocus --sync "$win"
}
# Plugins > Settings > Glyphveil; waits for the dialog and sets X and Y (its client's corner).
open_settings() {
  xdotool key alt+p
  sleep 0.3
  xdotool key Down Right
  sleep 0.3
  xdotool key Return
  local id WINDOW SCREEN WIDTH HEIGHT
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$dialog\$" | head -n 1) ||
    fail "the settings dialog did not open"
  eval "$(xdotool getwindowgeometry --shell "$id")"
}
# A checksum of the gradient box's square (chGradFill: 33..46, 21..34 in the dialog).
gradient_box() { "$probe" $((X + 33)) $((Y + 21)) 14 14; }
click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; }
await_gone() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name "^$dialog\$" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "the settings dialog did not close"
}
quit_quillbox() {
  xdotool windowfocus --sync "$win" key ctrl+q
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "quillbox did not quit on Ctrl+Q"
  wait "$pid" || fail "quillbox exited with a failure"
  pid=
}

start_quillbox
open_settings
ticked=$(gradient_box)
click 39 27            # the gradient box
for _ in $(seq 100); do [ "$(gradient_box)" != "$ticked" ] && break; sleep 0.05; done
unticked=$(gradient_box)
[ "$unticked" != "$ticked" ] || fail "the gradient box did not change on a click"
click 221 189          # cmdOK
await_gone
tr -d '\r' <"$store" 2>/dev/null | grep -qx 'Options=,+ADR=' ||
  fail "OK stored nothing in the user's copy $store: $(cat "$store" 2>&1)"
quit_quillbox

start_quillbox
open_settings
for _ in $(seq 40); do [ "$(gradient_box)" = "$unticked" ] && break; sleep 0.05; done
[ "$(gradient_box)" = "$unticked" ] || fail "the dialog opened again does not show the box unticked"
click 221 189
await_gone
quit_quillbox
tr -d '\r' <"$store" | grep -qx 'Options=,+ADR=' || fail "OK changed the value: $(cat "$store")"

[ "$(stat -c '%u %a' "$store")" = "$user 600" ] || fail "the copy is $(stat -c '%u %a' "$store")"
installed_after=$(cd "$prefix" && find . -printf '%p %m %s %T@\n' | sort)
[ "$installed_after" = "$installed_before" ] ||
  fail "the installed tree changed: $(diff <(echo "$installed_before") <(echo "$installed_after"))"
echo "passed"
