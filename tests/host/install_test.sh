#!/usr/bin/env bash
# The installed tree: `cmake --install` into a temporary prefix, the tree moved elsewhere, and
# the installed programs run from there with no help from the environment; then the Debian
# package of the same layout.
#   install_test.sh BUILD_DIR
# Exit 77 (skipped) without cpack, dpkg-deb, dpkg-shlibdeps or file; a failure under CI=true.
set -euo pipefail
source "$(dirname "$0")/../support/require.sh"
# cpack's DEB generator runs `file` on every installed file to find what to strip and scan.
require cpack dpkg-deb dpkg-shlibdeps file readelf
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/quillbox_install_XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
p=$work/moved

expected="bin/glyphveil
bin/qbxreg
bin/qbxsvr
bin/quillbox
lib/libqbxplatform.so.1
lib/libqbxplatform.so.1.0.32
lib/quillbox/plugins/glyvel.qbx
share/applications/quillbox.desktop
share/man/man1/glyphveil.1
share/man/man1/qbxreg.1
share/man/man1/qbxsvr.1
share/man/man1/quillbox.1
share/quillbox/translations/quillbox_ru.qm"
actual=$(cd "$p" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
[ "$actual" = "$expected" ] || fail "installed files differ: $(diff <(echo "$expected") <(echo "$actual"))"

# Nothing of the build tree may be needed: no absolute run path.
for f in "$p"/bin/* "$p"/lib/quillbox/plugins/glyvel.qbx; do
  runpath=$(readelf -d "$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p;s/.*(RPATH).*\[\(.*\)\]/\1/p')
  case "$runpath" in
    '$ORIGIN'*) ;;
    *) fail "$f has the run path '$runpath'" ;;
  esac
done

# qbxsvr needs no display: it links no Qt (the module it loads brings what it needs).
if readelf -d "$p/bin/qbxsvr" | grep NEEDED | grep -q Qt; then fail "qbxsvr links Qt"; fi

export QBX_REGISTRY=$work/registry.sqlite HOME=$work/home XDG_DATA_HOME=$work/data
unset QUILLBOX_PLUGIN_PATH DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
out=$("$p/bin/qbxsvr" "$p/lib/quillbox/plugins/glyvel.qbx") || fail "installed qbxsvr failed: $out"
[ "$out" = "DllRegisterServer in $p/lib/quillbox/plugins/glyvel.qbx succeeded." ] ||
  fail "qbxsvr said: $out"
"$p/bin/qbxreg" query 'HKCR\glyvel.Data\CLSID' >/dev/null || fail "the module is not registered"
"$p/bin/glyphveil" --help | grep -q '^Usage: glyphveil encode' || fail "glyphveil --help"
link=$("$p/bin/glyphveil" encode a@b.ru x) || fail "glyphveil encode"
case "$link" in *'&#97;&#64;&#98;'*) ;; *) fail "glyphveil encode printed: $link" ;; esac
"$p/bin/qbxreg" --help >/dev/null || fail "qbxreg --help"
# The installed editor finds its plug-in beside it, with no variable set.
plugins=$("$p/bin/quillbox" --list-plugins 2>"$work/stderr") || fail "quillbox --list-plugins"
[ "$plugins" = "$(printf 'glyvel.qbx\tGlyphveil\t%s' "$p/lib/quillbox/plugins/glyvel.qbx")" ] ||
  fail "quillbox --list-plugins printed: $plugins $(cat "$work/stderr")"
# Without a display: one line on standard error and a failure status.
if "$p/bin/quillbox" 2>"$work/stderr"; then fail "quillbox ran without a display"; fi
[ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "quillbox without a display said: $(cat "$work/stderr")"

# The Debian package: the same files under /usr, with what they need at run time declared.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") \
  >"$work/cpack.log" 2>&1 || fail "cpack: $(tail -n 5 "$work/cpack.log")"
deb=$(ls "$work"/package/glyphveil_*.deb)
listed=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | sort)
[ "$listed" = "$expected" ] || fail "package files differ: $(diff <(echo "$expected") <(echo "$listed"))"
[ "$(dpkg-deb -f "$deb" Package)" = glyphveil ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
# Depends names packages, each with a version from dpkg-shlibdeps where it found a library:
# the linked libraries (Qt's Widgets, Gui and Core, SQLite, the C++ runtime) and what only runs
# (the font, Qt's translations).
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | sort -u)
for package in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 libsqlite3-0 \
               fonts-dejavu-core qt6-translations-l10n; do
  grep -qx "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done
grep -q 'libqt6widgets6 (>= ' <<<"$depends" || fail "Depends has no version of libqt6widgets6: $depends"
# The package's own library is in it, not a dependency.
if grep -q qbxplatform <<<"$names"; then fail "Depends names the package's own library: $depends"; fi
[ "$(dpkg-deb -f "$deb" Recommends)" = xdg-utils ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
echo "passed"
