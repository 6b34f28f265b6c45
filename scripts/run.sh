#!/usr/bin/env bash
# Sets up, builds and shows the main job: Quillbox opens the example page, and the Glyphveil
# plug-in (Plugins > Glyphveil) replaces its plain mailto link by an encoded one. Without a
# display it shows the same job on the command line.
#   scripts/run.sh [ADDRESS [TEXT]]   (ADDRESS and TEXT for the command-line example)
# The build's full output goes to build/run.log.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log=build/run.log
: >"$log"

fail() {
  echo "failed: $1 (the full log is $log; its end:)" >&2
  tail -n 15 "$log" >&2
  exit 1
}

# Turns ninja's "[done/total]" lines into one progress line on a terminal, or a few steps
# elsewhere.
progress() {
  local last=-1 line done total percent
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
    done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    percent=$((done * 100 / total))
    if [ -t 1 ]; then
      printf '\r    %3d%% (%d of %d steps)' "$percent" "$done" "$total"
    elif [ $((percent / 25)) -gt "$last" ]; then
      last=$((percent / 25))
      printf '    %3d%%\n' "$percent"
    fi
  done
  if [ -t 1 ]; then printf '\n'; fi
}

echo "1/3 building (packages checked first; log in $log)"
NINJA_STATUS='[%f/%t] ' scripts/build.sh normal 2>&1 | progress || fail "the build"

registered=$(build/bin/qbxsvr build/bin/glyvel.qbx 2>&1) || fail "registering the plug-in: $registered"
echo "2/3 registering the plug-in: $registered"

cp examples/contact.html build/contact.html
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "3/3 opening Quillbox on build/contact.html, a copy of examples/contact.html:"
  echo "    select the link (or all), Plugins > Glyphveil, encode, insert, then File > Save"
  exec build/bin/quillbox build/contact.html
fi

address=${1:-ivan@example.ru}
text=${2:-Напишите мне}
echo "3/3 no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so Quillbox cannot open;"
echo "    the same job on the command line:"
echo
echo "\$ build/bin/glyphveil encode $address \"$text\""
build/bin/glyphveil encode -- "$address" "$text"
echo
echo "\$ build/bin/glyphveil relink examples/contact.html > build/contact.html"
build/bin/glyphveil relink examples/contact.html >build/contact.html
echo "\$ diff examples/contact.html build/contact.html"
diff examples/contact.html build/contact.html || true
