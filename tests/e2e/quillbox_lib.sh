# Shared by the end-to-end scripts that drive quillbox itself: sourced after the script's own
# arguments are read. Starts a virtual X server of its own (tests/support/xvfb.sh; QBX_E2E_SCREEN,
# 1280x800 unless set; exit 77, skipped, without Xvfb or xdotool, or a failure naming it under
# CI=true) and gives the script a scratch folder `work` with its own hive, XDG folders and an
# empty plug-in folder; `pid` is the quillbox to stop on the way out.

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
