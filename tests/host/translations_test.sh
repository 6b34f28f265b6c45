#!/usr/bin/env bash
# Every text of the editor has its Russian translation, and the translation has no text the
# editor no longer uses: lupdate reads host/ (and the forms of modules/ the window shows) into a copy of the translation file, which must
# come out with nothing new, unfinished or gone, and without a warning (a tr() that lupdate
# cannot read, or a class whose texts would be looked up in another context than the one
# lupdate gives them). Each translation keeps its text's %1, %2... (else a name or a number
# would be lost from the message) and its access key "&" where the text has one.
#   translations_test.sh LUPDATE SOURCE_DIR [LUPDATE_SOURCES...]
# (what lupdate reads, as the quillbox_lupdate target gives it; host/ when none are given)
set -euo pipefail
lupdate=$1 source=$2
shift 2
sources=("$@")
[ ${#sources[@]} -gt 0 ] || sources=(host)
work=$(mktemp -d /tmp/quillbox_translations_XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
# The system's Python: one first on the builder's PATH may be in a home the test user cannot read.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

status=0
for ts in "$source"/host/translations/quillbox_*.ts; do
  copy=$work/$(basename "$ts")
  cp "$ts" "$copy"
  (cd "$source" && "$lupdate" -I . -locations none "${sources[@]}" -ts "$copy") >"$work/lupdate.log" 2>&1 ||
    fail "lupdate: $(cat "$work/lupdate.log")"
  # Its warnings name a source file and line: "host/x.cpp:12: ...".
  if grep -E '^[^ ].*:[0-9]+: ' "$work/lupdate.log"; then
    echo "FAILED: lupdate warns about the sources above"; status=1
  fi
  for kind in unfinished vanished obsolete; do
    if grep -q "type=\"$kind\"" "$copy"; then
      echo "FAILED: $(basename "$ts") has $kind texts after lupdate:"
      grep -B2 "type=\"$kind\"" "$copy" | grep '<source>' | sed 's/^ */  /'
      status=1
    fi
  done
  "$python" - "$ts" <<'PY' || status=1
import re, sys, xml.etree.ElementTree as ET
bad = 0
for message in ET.parse(sys.argv[1]).getroot().iter("message"):
    source = message.findtext("source") or ""
    translation = message.findtext("translation") or ""
    if not translation:
        continue
    if sorted(re.findall(r"%\d", source)) != sorted(re.findall(r"%\d", translation)):
        print(f"FAILED: the placeholders differ: {source!r} -> {translation!r}")
        bad = 1
    if (source.replace("&&", "").count("&") > 0) != (translation.replace("&&", "").count("&") > 0):
        print(f"FAILED: the access key differs: {source!r} -> {translation!r}")
        bad = 1
sys.exit(bad)
PY
done
[ "$status" -eq 0 ] && echo "passed"
exit "$status"
