#!/usr/bin/env bash
# End to end, with real keys: Escape closes the settings dialog as "Отмена" does, with nothing
# written; Enter on "OK" still writes the record.
#   config_escape.sh HOST MODULE
set -euo pipefail
host=$1 module=$2
source "$(dirname "$0")/e2e_lib.sh"

start_host config config
dialog="Настройки плагина Glyphveil ver 1.0.32"

# The dialog opens with the focus on the gradient box: Space clears it, Escape leaves.
await_window "$dialog"
key space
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
