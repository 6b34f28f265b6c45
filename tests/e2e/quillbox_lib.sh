# Shared by the end-to-end scripts that drive quillbox itself: sourced after the script's own
# arguments are read. Starts a virtual X server of its own (QBX_E2E_SCREEN, 1280x800 unless
# set; exit 77, skipped, without Xvfb or xdotool, or a failure naming it under CI=true) and
# gives the script a scratch folder `work` with its own hive, XDG folders and an empty plug-in
# folder; `pid` is the quillbox to stop on the way out.

for program in Xvfb xdotool; do
  if ! command -v "$program" >/dev/null; then
    if [ "${CI:-}" = true ]; then echo "FAILED: $program is not installed"; exit 1; fi
    echo "$program is not installed; skipped"
    exit 77
  fi
done

work=$(mktemp -d "/tmp/$(basename "$0" .sh)_XXXXXX")
pid=
xvfb=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display itself and writes its number once it accepts clients: two
# scripts starting together never share one.
Xvfb -displayfd 3 -nolisten tcp -screen 0 "${QBX_E2E_SCREEN:-1280x800}x24" \
  3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "FAILED: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
  sleep 0.05
done
[ -s "$work/display" ] || { echo "FAILED: Xvfb gave no display in 10 s"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

unset QT_QPA_PLATFORM QT_SCALE_FACTOR
export QBX_REGISTRY=$work/registry.sqlite XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
export QUILLBOX_PLUGIN_PATH=$work/plugins
mkdir -p "$work/plugins"
