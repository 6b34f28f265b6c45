#!/usr/bin/env bash
# End to end, with real keys only: the encoder window opens with the focus on the address box,
# Tab reaches "Зашифровать", Space presses it, and Enter on "Вставить в Quillbox" inserts the
# link. The window stays loaded, hidden, and the next Plugin shows it with the focus on the
# address box again (not on the insert button, which hid it).
#   decode_keys.sh HOST MODULE SCREEN_PROBE
set -euo pipefail
host=$1 module=$2 probe=$3
source "$(dirname "$0")/e2e_lib.sh"

# The second selection holds no link, so the second showing keeps the first one's result.
start_host "plugin=<a href='mailto:a@b'>x</a>" "plugin=no link here"

# One showing: the address typed over, TABS presses of Tab to the encode button, Space, and
# once the rectangle WATCH (W H LEFT TOP) changed (the link is in), back with Shift+Tab past
# "Закрыть" to the insert button and Enter.
encode_and_insert() {
  local address=$1 tabs=$2; shift 2
  await_encoder_window
  key ctrl+a
  xdotool type --delay 20 "$address"
  for _ in $(seq "$tabs"); do key Tab; done
  local before; before=$(pixels "$@")
  key space
  await_change "$before" "$@"
  key shift+Tab shift+Tab
  key Return
}

# First showing: from the address the result box, "Закрыть" (insert is still disabled), then
# the encode button; the copy button's face changes once it is enabled.
encode_and_insert "k@l" 3 34 32 6 119
await_line '^DoModule=4000$'
# Second showing: the kept result enables the copy button, one Tab more; the result box changes.
encode_and_insert "m@n" 4 200 60 45 85
host_done
expected='DoModule=4000
<A HREF="mailto:&#107;&#64;&#108;">&#120;</A>
DoModule=4000
'
[ "$(head -3 "$work/out")" = "$(printf '%s' "$expected")" ] || { echo "expected:"; echo "$expected"; fail "got something else"; }
tail -1 "$work/out" | grep -q 'mailto:&#109;&#64;&#110;' || fail "the second link is not m@n"
echo "ok"
