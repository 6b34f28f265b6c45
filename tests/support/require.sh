# Sourced by the test scripts: what to do when a program a test needs is missing.
#   require PROGRAM...   returns when every one is installed; otherwise the script ends skipped
#                        (exit 77, which the test's SKIP_RETURN_CODE reports), or, under CI=true,
#                        failed (exit 1) naming what is missing: a skip in CI would test nothing.
#   missing PROGRAM      for a part of a script that can be left out: true (and a note printed)
#                        when PROGRAM is missing outside CI; under CI=true the script fails.
# scripts/install-deps.sh installs them all.

in_ci() { [ "${CI:-}" = true ]; }

require() {
  local absent=() p
  for p in "$@"; do command -v "$p" >/dev/null 2>&1 || absent+=("$p"); done
  [ ${#absent[@]} -eq 0 ] && return 0
  if in_ci; then
    echo "FAILED: ${absent[*]} not installed (CI=true: a test does not skip for a missing program; scripts/install-deps.sh installs it)"
    exit 1
  fi
  echo "skipped: ${absent[*]} not installed (scripts/install-deps.sh installs it)"
  exit 77
}

missing() {
  command -v "$1" >/dev/null 2>&1 && return 1
  if in_ci; then
    echo "FAILED: $1 not installed (CI=true: a test does not skip for a missing program; scripts/install-deps.sh installs it)"
    exit 1
  fi
  echo "note: $1 not installed, so its part is left out (scripts/install-deps.sh installs it)"
  return 0
}
