#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# Runs apt-get as root; a non-root user runs: sudo scripts/install-deps.sh
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev
  qt6-base-dev libgl-dev
  # Qt's translation tools (the editor's own translations: lrelease builds them, lupdate checks
  # them) and Qt's own translations (its dialogs and buttons in the user's language)
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  fonts-dejavu-core
  # the Debian package (cpack -G DEB reads the libraries' dependencies with dpkg-shlibdeps)
  dpkg-dev
  # the about box's month and weekday names are tested in Russian and C
  locales
  # the tests run as an ordinary user, who may need an ACL entry to reach a tree under /root
  acl
  # protect keeps a page's extended attributes and ACL: its tests set them with setfattr
  attr
  libgumbo-dev
  # tests only: windows under a virtual X server, links read back by a browser, a second
  # compiler with the fuzzing runtime
  xvfb xauth xdotool x11-utils
  chromium
  clang libclang-rt-14-dev
  # llvm-symbolizer: the Clang build's sanitizer and fuzzer reports name files and lines
  llvm
  # cpack -G DEB runs `file` on what it packs; nm and readelf read the built modules in tests
  file binutils
  # tests only: the pre-commit hooks run by pre-commit in a git repository; the README's build
  # examples with make (and npm, below); glyphveil as vim's filter; Python writes test cases
  pre-commit git make vim python3
  # tests only: the accessibility tests read the windows through the AT-SPI bus on D-Bus
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus
  # benchmarks only: bench/site_compare.sh's peer (lxml) and its run without syncs (eatmydata)
  python3-lxml eatmydata
  # tests only: the quillbox end-to-end script's screenshots (QBX_E2E_SHOTS) with import
  imagemagick
)
# npm for the README's npm scripts; a Node.js installed otherwise (with its own npm) is kept.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]}" >&2
    echo "run as root: sudo $0" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Russian locale the about box tests use.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
  else
    echo "locale ru_RU.UTF-8 missing (its tests skip); to add it: sudo $0" >&2
  fi
fi
