#!/bin/bash
# The README's "In a site's build" examples run as they are written there: the Makefile with
# make, the npm scripts with npm, and the GitHub Actions step's command. Each gets a public/
# with a readable link and a page it cannot protect (an address in a comment), then a clean one;
# the Makefile also a copy of real documentation pages.
# Arguments: the folder of the built glyphveil, the source tree. Exit 77: make is missing (a
# failure under CI=true, as npm's absence is).
set -u
bin=$1 source=$2
source "$(dirname "$0")/../../support/require.sh"
require make
scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphveil_readme_XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home PATH=$bin:$PATH npm_config_cache=$scratch/npm-cache
mkdir -p "$HOME"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The lines of the code block after the one that opens with "```$1" in the section, the $2-th
# such block (1 for the first).
block() {
    awk -v fence="\`\`\`$1" -v want="$2" '
        /^### In a site.s build/ { in_section = 1; next }
        in_section && /^### / { exit }
        in_section && $0 == fence { n++; if (n == want) { getline; while ($0 != "```") { print; getline } exit } }
    ' "$source/README.md"
}

# public/ of a site: a readable link (protect fixes it) and, with $2 set, a comment holding an
# address (protect leaves comments as they are, so check still finds it).
make_site() {
    rm -rf "$1/public" && mkdir -p "$1/public/blog"
    printf '<p><a href="mailto:ivan@example.ru">Write</a></p>\n' > "$1/public/index.html"
    printf '<p>Post</p>\n' > "$1/public/blog/post.html"
    [ -n "${2:-}" ] && printf '<!-- old: ivan@example.ru -->\n' > "$1/public/blog/post.html"
}

# The addresses a site accepts: none yet.
allow_nothing() { printf '# addresses we publish as they are\n' > "$1/.glyphveil-allow"; }

# make
makefile=$(block make 1)
[ -n "$makefile" ] || fail "no Makefile in the README"
dir=$scratch/make && mkdir -p "$dir" && printf '%s\n' "$makefile" > "$dir/Makefile"
allow_nothing "$dir"
make_site "$dir"
out=$(make -C "$dir" publish 2>&1) || fail "make publish failed on a site it can protect: $out"
grep -qF 'ivan@example.ru' "$dir/public/index.html" && fail "make publish left the address"
make_site "$dir" comment
out=$(make -C "$dir" publish 2>&1) && fail "make publish passed with an address in a comment"
grep -qF 'public/blog/post.html:1:11: ivan@example.ru' <<<"$out" || fail "make did not show the line: $out"
echo 'ivan@example.ru' >> "$dir/.glyphveil-allow"
out=$(make -C "$dir" publish 2>&1) || fail "make publish failed with the comment's address accepted: $out"

# make over real pages: the machine's HTML documentation that holds an "@" (UTF-8, as the recipe
# reads pages that declare nothing) and a page with addresses in text, a comment, a script and a
# URL. After the recipe's protect, what check still finds stands where protect leaves it by
# design; accepted in .glyphveil-allow, as the README says, the recipe passes.
dir=$scratch/docs && mkdir -p "$dir/public" && printf '%s\n' "$makefile" > "$dir/Makefile"
allow_nothing "$dir"
n=0
while IFS= read -r -d '' page; do
    grep -q '@' "$page" && iconv -f UTF-8 -t UTF-8 "$page" >/dev/null 2>&1 || continue
    n=$((n + 1)) && mkdir -p "$dir/public/$n" && cp "$page" "$dir/public/$n/"
    [ "$n" -ge 40 ] && break
done < <(find /usr/share/doc -type f -name '*.html' -size -512k -print0 2>/dev/null | sort -z)
cp "$source/tests/fixtures/html/recipe_site.html" "$dir/public/contact.html"
make -C "$dir" publish >/dev/null 2>&1
grep -qF 'sales@example.org' "$dir/public/contact.html" && fail "the recipe left an address in the text"
grep -qF 'mailto:ivan@example.ru' "$dir/public/contact.html" && fail "the recipe left a mailto link"
grep -qF '<!--email_off--><p>Our old address, kept as it was: old@example.org</p><!--/email_off-->' \
    "$dir/public/contact.html" || fail "protect changed what the markers hold"
found=$(cd "$dir" && glyphveil check --format json --allow-file .glyphveil-allow public/ 2>&1)
status=$?
[ "$status" = 1 ] || fail "check after the recipe's protect gave $status: $found"
grep -E '"place":"(text|mailto-href)"' <<<"$found" && fail "readable in text or a mailto link after protect --text"
for address in web@example.org help@example.org dev@lists.example.org; do
    grep -qF "\"address\":\"$address\"" <<<"$found" || fail "check did not find $address: $found"
done
grep -qF 'old@example.org' <<<"$found" && fail "check reported what the markers hold"
sed -n 's/.*"address":"\([^"]*\)".*/\1/p' <<<"$found" | sort -u >> "$dir/.glyphveil-allow"
out=$(make -C "$dir" publish 2>&1) || fail "make publish over $n documentation pages failed with their addresses accepted: $out"

# npm
package=$(block json 1)
[ -n "$package" ] || fail "no package.json in the README"
if ! missing npm; then
    dir=$scratch/npm && mkdir -p "$dir/node_modules/x" && printf '%s\n' "$package" > "$dir/package.json"
    allow_nothing "$dir"
    # A page in node_modules/ is none of the site's: neither rewritten nor checked.
    foreign='<p><a href="mailto:me@x.ru">me@x.ru</a></p>'
    printf '%s\n' "$foreign" > "$dir/node_modules/x/readme.html"
    make_site "$dir"
    (cd "$dir" && npm run --silent protect >/dev/null 2>&1) || fail "npm run protect failed"
    grep -qF 'ivan@example.ru' "$dir/public/index.html" && fail "npm run protect left the address"
    [ "$(cat "$dir/node_modules/x/readme.html")" = "$foreign" ] || fail "npm run protect rewrote node_modules/"
    out=$(cd "$dir" && npm run --silent check-addresses 2>&1) || fail "npm run check-addresses failed on a clean site: $out"
    make_site "$dir" comment
    out=$(cd "$dir" && npm run --silent check-addresses 2>&1) && fail "npm run check-addresses passed with an address in a comment"
    [ "$out" = $'./public/blog/post.html:1:11: ivan@example.ru\n./public/index.html:1:20: ivan@example.ru' ] || fail "npm run check-addresses wrote: $out"
fi

# The GitHub Actions step's command, run as the runner's shell runs it.
step=$(block yaml 2 | sed -n 's/^ *run: //p')
[ -n "$step" ] || fail "no GitHub Actions step in the README"
dir=$scratch/actions && mkdir -p "$dir"
allow_nothing "$dir"
make_site "$dir" comment
out=$(cd "$dir" && bash -e -c "$step" 2>&1) && fail "the Actions step passed with readable addresses"
expected='::error file=public/blog/post.html,line=1,col=11::readable address ivan@example.ru
::error file=public/index.html,line=1,col=20::readable address ivan@example.ru'
[ "$out" = "$expected" ] || fail "the Actions step wrote: $out"

[ "$failures" = 0 ] && echo "README build examples: all cases passed"
exit $((failures > 0))
