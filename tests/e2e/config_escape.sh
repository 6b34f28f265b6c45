#!/usr/bin/env bash
# End to end, with real keys: Escape closes the settings dialog as "Отмена" does, with nothing
# written, also right after the about box (the dialog has the keys again); Enter on "OK" still
# writes the record.
#   config_escape.sh HOST MODULE
set -euo pipefail
host=$1 module=$2
source "$(dirname "$0")/e2e_lib.sh"

start_host config config
dialog="Настройки плагина Glyphveil ver 1.0.32"

# The dialog opens with the focus on the gradient box: Space clears it; Tab past "Отмена" and
# "OK" to the about button, Space shows the about box, Escape closes it, Escape leaves.
await_window "$dialog"
key space
key Tab Tab Tab
key space
await_window "Glyphveil"
key Escape
await_gone "Glyphveil"
key Escape
await_count '^Config=-1$' 1
[ ! -e "$work/Plugins.ini" ] || ! grep -q '^Options=' "$work/Plugins.ini" ||
  fail "Escape wrote the record: $(cat "$work/Plugins.ini")"

# Again: Space clears the box, Tab past "Отмена" to "OK", Enter writes what the boxes say.
await_window "$dialog"
key space
key Tab Tab
key Return
await_count '^Config=-1$' 2
host_done
tr -d '\r' <"$work/Plugins.ini" | grep -qx 'Options=,+ADR=' ||
  fail "OK by Enter wrote: $(cat "$work/Plugins.ini" 2>&1)"
echo "ok"
