#!/usr/bin/env bash
# Times `glyphveil protect` on a site built from the machine's own HTML documentation
# (bench/make_site.py: MEGABYTES of real pages, their real mix of sizes, a share given mailto
# links) against `cp -r` of the same tree, lol-html (npm "html-rewriter-wasm", every mailto
# href rewritten) and Python with lxml (every page parsed, its mailto hrefs rewritten, written
# back). Each run works on a fresh copy of the tree; RUNS runs of each, taking turns, medians and
# ratios printed. One core is `taskset -c 0`, eight cores `taskset -c 0-7` (QBX_BENCH_ONE_CORE
# and QBX_BENCH_EIGHT_CORES name others, on a machine where those are busy). Peak memory is
# /usr/bin/time's maximum resident size.
#
#   bench/site_compare.sh [GLYPHVEIL] [RUNS] [MEGABYTES] [PEERS]
#       (defaults: build/bin/glyphveil, 5, 50, yes; PEERS=no times glyphveil and cp -r only)
#
# Also timed, each on a fresh copy in the same turns: the floor under protect on one core
# (site_floor, built beside GLYPHVEIL: every page read, every page holding "mailto" rewritten
# atomically, with and without syncs); protect on eight cores with its syncs turned into no-ops
# by eatmydata (Debian's package; skipped, and said so, where it is missing), for what the syncs
# cost; and `glyphveil check` on every processor against `grep -rl mailto`.
#
# html-rewriter-wasm is installed with npm into a scratch folder; without node, npm or the
# registry the comparison with it is skipped and the script says so. lxml is Debian's
# python3-lxml, run by /usr/bin/python3.
set -euo pipefail
source "$(dirname "$0")/compare_common.sh"
compare_setup site_compare 5 "${1:-}" "${2:-}"
megabytes=${3:-50}
peers=${4:-yes}
[ -n "${1:-}" ] || glyphveil=$(realpath build/bin/glyphveil)

/usr/bin/python3 bench/make_site.py "$scratch/site" "$megabytes"
echo "processors: $(nproc) may be used of $(getconf _NPROCESSORS_ONLN)"

# --- the peers' programs ---------------------------------------------------------------------
lolhtml=""
lolhtml_skipped() { echo "lol-html:  not measured: $1"; lolhtml=""; }
if [ "$peers" = yes ]; then
  if ! command -v node > /dev/null; then lolhtml_skipped "node is not installed"
  elif ! command -v npm > /dev/null; then lolhtml_skipped "npm is not installed"
  elif ! (cd "$scratch" && npm install --prefix "$scratch" --no-audit --no-fund --silent \
            html-rewriter-wasm > "$scratch/npm.log" 2>&1); then
    lolhtml_skipped "npm could not install html-rewriter-wasm ($(tail -n 1 "$scratch/npm.log"))"
  else
    lolhtml="$scratch/lolhtml_protect.js"
    cat > "$lolhtml" <<'JS'
// Every page below the folder through lol-html: each mailto href becomes decimal references.
const fs = require('fs');
const path = require('path');
const { HTMLRewriter } = require(process.argv[2]);
const encoder = new TextEncoder();
const references = (s) => Array.from(s, (c) => '&#' + c.codePointAt(0) + ';').join('');
function* pages(folder) {
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const p = path.join(folder, entry.name);
    if (entry.isDirectory()) yield* pages(p);
    else if (entry.isFile() && /\.html?$/i.test(entry.name)) yield p;
  }
}
(async () => {
  for (const page of pages(process.argv[3])) {
    const chunks = [];
    let changed = false;
    const rewriter = new HTMLRewriter((chunk) => chunks.push(chunk));
    const mailto = { element(el) {
      const href = el.getAttribute('href');
      if (href !== null && /^\s*mailto:/i.test(href)) {
        el.setAttribute('href', references(href.trim()));
        changed = true;
      }
    } };
    rewriter.on('a[href]', mailto).on('area[href]', mailto);
    try {
      await rewriter.write(fs.readFileSync(page));
      await rewriter.end();
    } finally {
      rewriter.free();
    }
    if (changed) fs.writeFileSync(page, Buffer.concat(chunks.map((c) => Buffer.from(c))));
  }
})();
JS
  fi
  cat > "$scratch/lxml_protect.py" <<'PY'
# Every page below the folder through lxml.html: parsed, each mailto href replaced by decimal
# references, serialized and written back when it changed.
import os, sys
import lxml.html
for root, dirs, files in os.walk(sys.argv[1]):
    for name in files:
        if not name.lower().endswith((".html", ".htm")):
            continue
        path = os.path.join(root, name)
        with open(path, "rb") as f:
            data = f.read()
        try:
            doc = lxml.html.document_fromstring(data)
        except Exception:
            continue  # an empty page, or one lxml cannot read
        changed = False
        for el in doc.iter("a", "area"):
            href = el.get("href")
            if href and href.strip().lower().startswith("mailto:"):
                el.set("href", "".join("&#%d;" % ord(c) for c in href.strip()))
                changed = True
        if changed:
            with open(path, "wb") as f:
                f.write(lxml.html.tostring(doc, encoding="utf-8", doctype=doc.getroottree().docinfo.doctype))
PY
fi

# --- the runs ----------------------------------------------------------------------------------
one="taskset -c ${QBX_BENCH_ONE_CORE:-0}"
eight="taskset -c ${QBX_BENCH_EIGHT_CORES:-0-7}"
floor="$(dirname "$glyphveil")/site_floor"
declare -A program=(
  [cp]="cp -r $scratch/site $scratch/copy"
  [protect1]="$one $glyphveil protect $scratch/work"
  [protect8]="$eight $glyphveil protect $scratch/work"
  [text1]="$one $glyphveil protect --text $scratch/work"
  [check]="$glyphveil check $scratch/work"
  [grep]="grep -rl mailto $scratch/work"
)
order=(cp protect1 protect8 text1 check grep)
if [ -x "$floor" ]; then
  program[floor1]="$one $floor $scratch/work"
  program[floorsync1]="$one $floor --sync $scratch/work"
  order+=(floor1 floorsync1)
else
  echo "floor:     not measured: no site_floor beside $glyphveil (build the target site_floor)"
fi
if command -v eatmydata > /dev/null; then
  program[nosync1]="$one eatmydata $glyphveil protect $scratch/work"
  program[nosync8]="$eight eatmydata $glyphveil protect $scratch/work"
  order+=(nosync1 nosync8)
else
  echo "syncs:     not measured: eatmydata is not installed (apt-get install eatmydata)"
fi
if [ "$peers" = yes ]; then
  program[lxml1]="$one /usr/bin/python3 $scratch/lxml_protect.py $scratch/work"
  order+=(lxml1)
  if [ -n "$lolhtml" ]; then
    program[lolhtml1]="$one node $lolhtml $scratch/node_modules/html-rewriter-wasm $scratch/work"
    order+=(lolhtml1)
  fi
fi
# protect's exit status is 1 when it leaves a page as it is (a page not in UTF-8): what it says
# goes to a log, and the run still counts.
quietly() { "$@" 2>> "$scratch/stderr.log" || true; }
for name in "${order[@]}"; do : > "$scratch/$name.times"; done
for _ in $(seq "$runs"); do
  for name in "${order[@]}"; do
    rm -rf "$scratch/copy" "$scratch/work"
    [ "$name" = cp ] || cp -r "$scratch/site" "$scratch/work"
    sync
    # shellcheck disable=SC2086
    time_once quietly ${program[$name]} >> "$scratch/$name.times"
  done
done
# Peak memory of protect, once each way.
peak() {
  rm -rf "$scratch/work"; cp -r "$scratch/site" "$scratch/work"
  # shellcheck disable=SC2086
  /usr/bin/time -f %M -o "$scratch/peak" $1 > /dev/null 2>&1 || true
  tail -n 1 "$scratch/peak" | awk '{ printf "%.1f", $1 / 1024 }'
}
peak1=$(peak "${program[protect1]}")
peak8=$(peak "${program[protect8]}")
# A second protect over a protected tree changes no byte.
cp -r "$scratch/work" "$scratch/again"
"$glyphveil" protect "$scratch/again" > "$scratch/again.out" 2> /dev/null || true
if ! diff -r -q "$scratch/work" "$scratch/again" > /dev/null || [ -s "$scratch/again.out" ]; then
  echo "a second protect run changed the tree" >&2
fi

refused=$("$glyphveil" protect "$scratch/again" 2>&1 > /dev/null | grep -c 'left as it is' || true)
echo "protect leaves $refused pages as they are (not in UTF-8); the peers read them too"
declare -A ms
for name in "${order[@]}"; do ms[$name]=$(median < "$scratch/$name.times"); done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
echo "cp -r:                     ${ms[cp]} ms (median of $runs)"
echo "protect, 8 cores:          ${ms[protect8]} ms = $(ratio "${ms[protect8]}" "${ms[cp]}") cp -r; peak $peak8 MiB"
echo "protect, 1 core:           ${ms[protect1]} ms = $(ratio "${ms[protect1]}" "${ms[cp]}") cp -r; peak $peak1 MiB"
echo "protect --text, 1 core:    ${ms[text1]} ms (every page read, as the peers read them)"
if [ -n "${ms[floor1]:-}" ]; then
  echo "floor, 1 core, synced:     ${ms[floorsync1]} ms: protect is $(ratio "${ms[protect1]}" "${ms[floorsync1]}") the floor"
fi
if [ -n "${ms[nosync8]:-}" ]; then
  echo "protect, 1 core, no syncs: ${ms[nosync1]} ms${ms[floor1]:+: $(ratio "${ms[nosync1]}" "${ms[floor1]}") the floor without syncs (${ms[floor1]} ms)}"
  echo "protect, 8 cores, no syncs: ${ms[nosync8]} ms = $(ratio "${ms[nosync8]}" "${ms[cp]}") cp -r; the syncs cost $(ratio "${ms[protect8]}" "${ms[nosync8]}") on eight cores"
fi
echo "check, all processors:     ${ms[check]} ms = $(ratio "${ms[check]}" "${ms[grep]}") grep -rl mailto (${ms[grep]} ms)"
if [ "$peers" = yes ]; then
  # The peers do not sync what they write: protect is compared without its syncs too.
  nosync=""
  [ -n "${ms[nosync1]:-}" ] && nosync="; without syncs $(ratio "${ms[lxml1]}" "${ms[nosync1]}")"
  echo "lxml, 1 core:              ${ms[lxml1]} ms: protect is $(ratio "${ms[lxml1]}" "${ms[protect1]}") faster ($(ratio "${ms[lxml1]}" "${ms[text1]}") with --text$nosync)"
  if [ -n "$lolhtml" ]; then
    [ -n "${ms[nosync1]:-}" ] && nosync="; without syncs $(ratio "${ms[lolhtml1]}" "${ms[nosync1]}")"
    echo "lol-html, 1 core:          ${ms[lolhtml1]} ms: protect is $(ratio "${ms[lolhtml1]}" "${ms[protect1]}") faster ($(ratio "${ms[lolhtml1]}" "${ms[text1]}") with --text$nosync; node $(node --version))"
  fi
fi
