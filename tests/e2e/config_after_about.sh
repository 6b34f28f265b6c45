#!/usr/bin/env bash
# End to end, with real input, in one process: Config; the about button; Escape on the about
# box; "Отмена". Then "AllAtFile" becomes a text that is no truth value and Config runs again: it
# shows "Ошибка '13' …" and answers false (the closed dialog's window, still waiting to be
# deleted, must not become the error box's owner).
#   config_after_about.sh HOST MODULE
set -euo pipefail
host=$1 module=$2
source "$(dirname "$0")/e2e_lib.sh"

start_host config allatfile=maybe config
dialog="Настройки плагина Glyphveil ver 1.0.32"
await_window "$dialog"
[ "$WIDTH" = 358 ] && [ "$HEIGHT" = 216 ] || fail "the dialog is ${WIDTH}x${HEIGHT}"
dx=$X dy=$Y
click 318 189                # cmdAbout (295..341, 172..206)
await_window "Glyphveil"     # the about box
key Escape
await_gone "Glyphveil"
X=$dx Y=$dy
click 86 189                 # cmdUnload, "Отмена" (25..147, 172..206)
await_line '^Config=-1$'
await_line '^AllAtFile=maybe$'
await_window "Glyphveil"     # the error box
key Return
await_line '^Config=0$'
host_done
[ "$(cat "$work/out")" = "Config=-1
AllAtFile=maybe
Config=0" ] || fail "unexpected answers"
echo "ok"
