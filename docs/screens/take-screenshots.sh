#!/usr/bin/env bash
# Takes the README's screenshots of Quillbox with the plug-in of the build, under a virtual X
# server whose screen is the editor's size (the plug-in's window, which has no owner, is centred
# on the screen and so on the editor); the pictures are taken by the end-to-end tests'
# screen_probe (build it first: ninja -C build quillbox glyvel screen_probe):
#   tests/support/with_xvfb.sh 900x640x24 docs/screens/take-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d /tmp/quillbox_shots_XXXXXX)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export QBX_REGISTRY=$work/registry.sqlite XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export QUILLBOX_PLUGIN_PATH=$work/plugins
mkdir -p "$work/plugins"
cp build/bin/glyvel.qbx "$work/plugins/"
cp examples/contact.html "$work/contact.html"

build/bin/quillbox "$work/contact.html" 2>/dev/null &
pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name 'contact.html')
win=${win%%$'\n'*}
xdotool windowfocus --sync "$win"

# Select the link of line 9: 24 characters in, 49 long.
xdotool key ctrl+Home
xdotool key --delay 5 $(printf 'Down %.0s' $(seq 8)) Home $(printf 'Right %.0s' $(seq 24))
xdotool key --delay 5 $(printf 'shift+Right %.0s' $(seq 49))
xdotool key alt+p
sleep 0.5  # the menu's first paint
build/bin/screen_probe 0 0 800 230 docs/screens/quillbox-plugins-menu.png

xdotool key Return
for _ in $(seq 100); do
  [ "$(xdotool search --onlyvisible --class quillbox | grep -vc "^$win$")" -gt 1 ] && break
  sleep 0.1
done
# The encode button, 195,71 inside the 250x176 window centred on the screen.
read -r sw sh < <(xdotool getdisplaygeometry)
xdotool mousemove $(((sw - 250) / 2 + 195)) $(((sh - 176) / 2 + 71)) click 1
sleep 1  # the encoding, one character after another
build/bin/screen_probe 0 0 "$sw" "$sh" docs/screens/quillbox-plugin-window.png
