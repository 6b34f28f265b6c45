# Shared by the end-to-end scripts that drive quillbox itself: sourced after the script's own
# arguments are read. Runs the script again under a virtual X server (exit 77, skipped, without
# xvfb-run or xdotool) and gives it a scratch folder `work` with its own hive, XDG folders and an
# empty plug-in folder; `pid` is the quillbox to stop on the way out.

if [ -z "${QBX_E2E_INNER:-}" ]; then
  if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
    echo "xvfb-run or xdotool is not installed; skipped"
    exit 77
  fi
  exec env QBX_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d "/tmp/$(basename "$0" .sh)_XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM
export QBX_REGISTRY=$work/registry.sqlite XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export QUILLBOX_PLUGIN_PATH=$work/plugins
mkdir -p "$work/plugins"
