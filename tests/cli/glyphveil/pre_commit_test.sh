#!/bin/bash
# The hooks of .pre-commit-hooks.yaml run by the real pre-commit in a scratch repository: a
# commit that adds a readable mailto link fails with the link's line and the page rewritten,
# the rewritten page staged commits, and a commit of pages that are clean leaves them as they are.
# Once with the hooks of this tree's .pre-commit-hooks.yaml (offline: from a scratch repository
# holding it, named by its path), once with the README's local configuration.
# Arguments: the folder of the built glyphveil, the source tree. Exit 77: pre-commit or git is
# missing (skipped; a failure under CI=true).
set -u
bin=$1 source=$2
source "$(dirname "$0")/../../support/require.sh"
require pre-commit git

scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphveil_pre_commit_XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
# Nothing of the caller's: no global git configuration, pre-commit's cache in the scratch folder.
export HOME=$scratch/home PRE_COMMIT_HOME=$scratch/cache PATH=$bin:$PATH
export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=Test GIT_AUTHOR_EMAIL=test@example.org
export GIT_COMMITTER_NAME=Test GIT_COMMITTER_EMAIL=test@example.org
mkdir -p "$HOME"
git config --global init.defaultBranch main

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The hooks repository: this tree's hooks file, committed.
hooks=$scratch/hooks
git init -q "$hooks" && cp "$source/.pre-commit-hooks.yaml" "$hooks/" &&
    git -C "$hooks" add .pre-commit-hooks.yaml && git -C "$hooks" commit -q -m hooks || exit 1
rev=$(git -C "$hooks" rev-parse HEAD)

# The whole road in a new repository named $1 whose .pre-commit-config.yaml is $2.
scenario() {
    site=$scratch/$1
    git init -q "$site" && cd "$site" || exit 1
    printf '%s\n' "$2" > .pre-commit-config.yaml
    printf '# addresses we publish as they are\n' > .glyphveil-allow
    git add .pre-commit-config.yaml .glyphveil-allow && git commit -q -m config || { fail "$1: the configuration"; return; }
    pre-commit install >/dev/null || { fail "$1: pre-commit install"; return; }

    # A page with a readable link is refused; check names its line, protect rewrites it.
    mkdir -p pages
    printf '<!DOCTYPE html>\n<title>Contact</title>\n<p><a href="mailto:ivan@example.ru">Write</a></p>\n' > pages/contact.html
    git add pages/contact.html
    before=$(git rev-parse HEAD)
    out=$(git commit -m "contact page" 2>&1) && fail "$1: the commit of a readable address went through"
    [ "$(git rev-parse HEAD)" = "$before" ] || fail "$1: a commit was made"
    grep -qF 'pages/contact.html:3:20: ivan@example.ru' <<<"$out" || fail "$1: check did not list the line: $out"
    grep -qF 'pages/contact.html: protected 1 link' <<<"$out" || fail "$1: protect did not rewrite: $out"
    grep -qF 'files were modified by this hook' <<<"$out" || fail "$1: pre-commit did not see the change: $out"
    grep -qF 'ivan@example.ru' pages/contact.html && fail "$1: the page still shows the address"
    grep -qF 'mailto:&#105;&#118;' pages/contact.html || fail "$1: the page was not protected: $(cat pages/contact.html)"
    [ "$(glyphveil check pages/contact.html)" = "" ] || fail "$1: the rewritten page is not clean"

    # Staged as rewritten, it commits.
    git add pages/contact.html
    out=$(git commit -m "contact page" 2>&1) || fail "$1: the protected page was refused: $out"
    [ "$(git rev-parse HEAD)" != "$before" ] || fail "$1: no commit was made"
    git diff --quiet HEAD || fail "$1: the commit left changes behind"

    # A commit of clean pages and of a page that is already protected: both hooks pass and no file
    # changes.
    printf '<p>No address here.</p>\n' > pages/about.html
    printf '<p>Elsewhere.</p>\n' > pages/contact-2.html
    cat pages/contact.html >> pages/contact-2.html
    git add pages
    sums=$(sha256sum pages/*.html)
    out=$(git commit -m "more pages" 2>&1) || fail "$1: a clean commit was refused: $out"
    [ "$(sha256sum pages/*.html)" = "$sums" ] || fail "$1: a clean commit changed a page"
    git diff --quiet HEAD || fail "$1: the clean commit left changes behind"
    grep -q 'glyphveil check.*Passed' <<<"$out" || fail "$1: check did not run on the clean pages: $out"

    # An address protect leaves (in a comment) fails the commit until the allow file accepts it.
    printf '<!-- by web@example.org -->\n<p>Write to sales@example.org</p>\n' > pages/team.html
    git add pages/team.html
    out=$(git commit -m "team page" 2>&1) && fail "$1: a comment's address went through"
    grep -qF 'pages/team.html:1:9: web@example.org' <<<"$out" || fail "$1: check did not list the comment: $out"
    grep -qF 'sales@example.org' pages/team.html && fail "$1: protect --text left the text's address"
    echo 'web@example.org' >> .glyphveil-allow
    git add .glyphveil-allow pages/team.html
    out=$(git commit -m "team page" 2>&1) || fail "$1: the accepted address was refused: $out"
}

scenario with-hooks-file "repos:
  - repo: $hooks
    rev: $rev
    hooks:
      - id: glyphveil-check
        args: [--allow-file, .glyphveil-allow]
      - id: glyphveil-protect"

# The README's configuration, as it is written there.
readme_config=$(awk '/^### In a site.s build/ { in_section = 1 } in_section && /^```yaml/ { getline; while ($0 != "```") { print; getline } exit }' "$source/README.md")
case $readme_config in
    *glyphveil-check*glyphveil-protect*) scenario readme "$readme_config" ;;
    *) fail "no pre-commit configuration found in the README" ;;
esac

[ "$failures" = 0 ] && echo "pre-commit hooks: all cases passed"
exit $((failures > 0))
