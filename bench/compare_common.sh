# Steps the whole-process comparison scripts share; sourced by them after `set -euo pipefail`.
#
#   compare_setup NAME DEFAULT_RUNS [GLYPHVEIL] [RUNS]
#
# changes to the top of the tree and sets `glyphveil` (the program measured, build/bin/glyphveil
# unless given), `runs` and `scratch` (a fresh folder, removed when the script ends).
compare_setup() {
  local name=$1 default_runs=$2
  shift 2
  cd "$(dirname "${BASH_SOURCE[0]}")/.."
  glyphveil=$(realpath "${1:-build/bin/glyphveil}")
  runs=${2:-$default_runs}
  [ -x "$glyphveil" ] || { echo "no glyphveil at $glyphveil (build it first)" >&2; exit 2; }
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
}

# The median of microsecond counts on standard input, printed in milliseconds.
median() { sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }'; }

# Microseconds of one run of "$@" with standard output to /dev/null, so that every program pays
# the same for its output: producing the bytes and handing them to write().
# (EPOCHREALTIME, bash 5, reads the clock without starting a process.)
time_once() {
  local start end
  start=${EPOCHREALTIME/[.,]/}
  "$@" > /dev/null
  end=${EPOCHREALTIME/[.,]/}
  echo $((end - start))
}
