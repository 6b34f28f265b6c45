#!/usr/bin/env bash
# Compares `glyphveil relink` with the npm package "he" (encodeEverything, decimal) and with the
# write bound (`cat` writing an output of the same size) on the same input: a link whose text is
# 8 Mi characters of Russian and English. Each program runs as a whole process, RUNS times; the
# medians are printed.
#
#   bench/he_compare.sh [GLYPHVEIL] [RUNS]      (defaults: build/bin/glyphveil, 11)
#
# "he" is installed with npm into a scratch folder; without node, npm or the registry the
# comparison with it is skipped and the script says so.
set -euo pipefail
source "$(dirname "$0")/compare_common.sh"
compare_setup he_compare 11 "$@"

# The input: a piece of exactly 64 characters, 131072 times.
characters=$((8 * 1024 * 1024))
piece='Напишите мне письмо, please write to me soon! Жду ответа, Иван. '
{ yes "$piece" || true; } | head -n $((characters / 64)) | tr -d '\n' > "$scratch/text.txt"
{ printf '<a href="mailto:ivan@example.ru">'; cat "$scratch/text.txt"; printf '</a>'; } \
  > "$scratch/selection.html"

"$glyphveil" relink "$scratch/selection.html" > "$scratch/glyphveil.out"
# glyphveil and cat take turns, so that a change in the machine's load meets both alike.
# Microseconds of one run of "$@" with standard output to a file that is new each time.
time_to_file() {
  local start end
  rm -f "$scratch/written"
  start=${EPOCHREALTIME/[.,]/}
  "$@" > "$scratch/written"
  end=${EPOCHREALTIME/[.,]/}
  echo $((end - start))
}
: > "$scratch/glyphveil.times"
: > "$scratch/cat.times"
: > "$scratch/glyphveil_file.times"
: > "$scratch/cat_file.times"
for _ in $(seq "$runs"); do
  time_once "$glyphveil" relink "$scratch/selection.html" >> "$scratch/glyphveil.times"
  time_once cat "$scratch/glyphveil.out" >> "$scratch/cat.times"
  time_to_file "$glyphveil" relink "$scratch/selection.html" >> "$scratch/glyphveil_file.times"
  time_to_file cat "$scratch/glyphveil.out" >> "$scratch/cat_file.times"
done
rm -f "$scratch/written"
glyphveil_ms=$(median < "$scratch/glyphveil.times")
cat_ms=$(median < "$scratch/cat.times")
glyphveil_file_ms=$(median < "$scratch/glyphveil_file.times")
cat_file_ms=$(median < "$scratch/cat_file.times")
echo "input:      $(wc -c < "$scratch/selection.html") bytes, $characters characters of link text"
echo "output:     $(wc -c < "$scratch/glyphveil.out") bytes"
echo "glyphveil:  $glyphveil_ms ms (median of $runs)"
echo "cat:        $cat_ms ms (write bound: cat of glyphveil's output, also to /dev/null)"
awk -v g="$glyphveil_ms" -v c="$cat_ms" 'BEGIN { printf "glyphveil / write bound: %.2fx\n", g / c }'
echo "to a file:  glyphveil $glyphveil_file_ms ms, cat $cat_file_ms ms (each writing a new file)"
awk -v g="$glyphveil_file_ms" -v c="$cat_file_ms" 'BEGIN { printf "glyphveil / cat, to a file: %.2fx\n", g / c }'
# Peak memory (/usr/bin/time's maximum resident size) on this input and on one four times as
# large: the same, as the input is read in pieces and spooled.
for _ in 1 2 3 4; do cat "$scratch/text.txt"; done > "$scratch/text4.txt"
{ printf '<a href="mailto:ivan@example.ru">'; cat "$scratch/text4.txt"; printf '</a>'; } \
  > "$scratch/selection4.html"
rm "$scratch/text4.txt"
peak() { /usr/bin/time -f %M "$glyphveil" relink "$1" 2>&1 > /dev/null | tail -n 1; }
echo "peak memory: $(peak "$scratch/selection.html") KiB; four times the input: $(peak "$scratch/selection4.html") KiB"
rm "$scratch/selection4.html"

he_skipped() { echo "he:         not measured: $1"; exit 0; }
command -v node > /dev/null || he_skipped "node is not installed"
command -v npm > /dev/null || he_skipped "npm is not installed"
if ! (cd "$scratch" && npm install --prefix "$scratch" --no-audit --no-fund --silent he \
        > "$scratch/npm.log" 2>&1); then
  he_skipped "npm could not install he ($(tail -n 1 "$scratch/npm.log"))"
fi
cat > "$scratch/he_encode.js" <<'JS'
const fs = require('fs');
const he = require(process.argv[2]);
const text = fs.readFileSync(process.argv[3], 'utf8');
fs.writeSync(1, he.encode(text, { encodeEverything: true, decimal: true }));
JS
node "$scratch/he_encode.js" "$scratch/node_modules/he" "$scratch/text.txt" > "$scratch/he.out"
# he's output is glyphveil's link text: the output without its opening tag and "</A>".
opening=$(head -c 4096 "$scratch/glyphveil.out" | LC_ALL=C sed 's/">.*/">/')
if ! LC_ALL=C cmp -s <(tail -c +$((${#opening} + 1)) "$scratch/glyphveil.out" | head -c -4) \
     "$scratch/he.out"; then
  echo "he:         its output is not glyphveil's link text" >&2
fi
: > "$scratch/he.times"
for _ in $(seq "$runs"); do
  time_once node "$scratch/he_encode.js" "$scratch/node_modules/he" "$scratch/text.txt" \
    >> "$scratch/he.times"
done
he_ms=$(median < "$scratch/he.times")
echo "he:         $he_ms ms (median of $runs, node $(node --version))"
awk -v g="$glyphveil_ms" -v h="$he_ms" 'BEGIN { printf "he / glyphveil: %.1fx\n", h / g }'
