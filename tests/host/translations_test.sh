#!/usr/bin/env bash
# Every text of the editor has its Russian translation, and the translation has no text the
# editor no longer uses: lupdate reads host/ into a copy of the translation file, which must
# come out with nothing new, unfinished or gone, and without a warning (a tr() that lupdate
# cannot read, or a class whose texts would be looked up in another context than the one
# lupdate gives them).
#   translations_test.sh LUPDATE SOURCE_DIR
set -euo pipefail
lupdate=$1 source=$2
work=$(mktemp -d /tmp/quillbox_translations_XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

status=0
for ts in "$source"/host/translations/quillbox_*.ts; do
  copy=$work/$(basename "$ts")
  cp "$ts" "$copy"
  (cd "$source" && "$lupdate" -I . -locations none host -ts "$copy") >"$work/lupdate.log" 2>&1 ||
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
done
[ "$status" -eq 0 ] && echo "passed"
exit "$status"
