#!/usr/bin/env bash
# Times `glyphveil protect` over a generated site of 50 MB of HTML (1,000 pages of 50 KB, each
# with two mailto links) against copying the same tree with `cp -r`. Each run works on a fresh
# copy; RUNS runs, medians printed.
#
#   bench/protect_compare.sh [GLYPHVEIL] [RUNS]      (defaults: build/bin/glyphveil, 5)
set -euo pipefail
source "$(dirname "$0")/compare_common.sh"
compare_setup protect_compare 5 "$@"

# One page: a head, a link at the top, 450 paragraphs, a link in the footer.
paragraph='<p>Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing elit. Напишите нам, мы ответим.</p>'
{
  printf '<!DOCTYPE html><html><head><title>Page</title></head><body>\n'
  printf '<p>Write to <a href="mailto:ivan@example.ru?subject=Hi">Ivan Petrov</a></p>\n'
  { yes "$paragraph" || true; } | head -n 450
  printf '<footer><a href="mailto:info@example.ru">info@example.ru</a></footer></body></html>\n'
} > "$scratch/page.html"
mkdir "$scratch/site"
for d in $(seq 20); do
  mkdir "$scratch/site/s$d"
  for f in $(seq 50); do cp "$scratch/page.html" "$scratch/site/s$d/p$f.html"; done
done

: > "$scratch/cp.times"
: > "$scratch/protect.times"
for _ in $(seq "$runs"); do
  rm -rf "$scratch/copy" "$scratch/work"
  sync
  time_once cp -r "$scratch/site" "$scratch/copy" >> "$scratch/cp.times"
  cp -r "$scratch/site" "$scratch/work"
  sync
  time_once "$glyphveil" protect "$scratch/work" >> "$scratch/protect.times"
done
# The second run over a protected tree changes no byte.
cp -r "$scratch/work" "$scratch/again"
"$glyphveil" protect "$scratch/again" > "$scratch/again.out"
if ! diff -r -q "$scratch/work" "$scratch/again" > /dev/null || [ -s "$scratch/again.out" ]; then
  echo "a second protect run changed the tree" >&2
fi

cp_ms=$(median < "$scratch/cp.times")
protect_ms=$(median < "$scratch/protect.times")
echo "tree:     $(du -sm "$scratch/site" | cut -f1) MB, $(find "$scratch/site" -name '*.html' | wc -l) pages"
echo "cp -r:    $cp_ms ms (median of $runs)"
echo "protect:  $protect_ms ms (median of $runs, $(nproc) processors)"
awk -v p="$protect_ms" -v c="$cp_ms" 'BEGIN { printf "protect / cp -r: %.2fx\n", p / c }'
