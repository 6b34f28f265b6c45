#!/usr/bin/env bash
# Builds and tests every variant, one line per stage; build and test logs go to build-logs/.
#   asan     GCC with AddressSanitizer + UndefinedBehaviorSanitizer: every test without a display
#   release  GCC Release (-O3), as packagers build: every test
#   clang    Clang, the whole tree with the fuzz targets (coverage + sanitizers): every test
#            without a display, and a short run of each fuzz target (ctest label "fuzz")
#   normal   the usual build: every test, the Qt ones offscreen; its summary ends the output
# A failed stage prints the tail of its build log, or each failed test's output in full; the
# later stages still run. The exit status is non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
logs=build-logs
mkdir -p "$logs"
failed=0

sanitizers=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)

now() { date +%s; }

# build VARIANT: one line; the log's tail on failure.
build() {
  local variant=$1 log="$logs/build-$1.log" start
  start=$(now)
  if scripts/build.sh "$variant" >"$log" 2>&1; then
    echo "build $variant: ok ($(( $(now) - start )) s)"
    return 0
  fi
  echo "build $variant: FAILED ($(( $(now) - start )) s); the end of $log:"
  tail -n 40 "$log" | sed 's/^/    /'
  failed=1
  return 1
}

# Prints each failed test's lines and output, then ctest's summary.
failures_and_summary() {
  awk '
    /tests passed, .* tests failed out of/ { summary = 1 }
    summary { print; next }
    /^ *Start +[0-9]+:/ { show = 0; next }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+:/ { show = ($0 !~ / Passed /) }
    show { print }
  ' "$1"
}

# check NAME DIR [ctest args...]: runs the tests of one build.
check() {
  local name=$1 dir=$2 log="$logs/test-$1.log" start
  shift 2
  start=$(now)
  if env "${sanitizers[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" \
      >"$log" 2>&1; then
    echo "test $name: ok ($(( $(now) - start )) s)"
  else
    echo "test $name: FAILED ($(( $(now) - start )) s); full log in $log"
    failed=1
  fi
  failures_and_summary "$log"
}

build asan && check asan build-asan -LE gui
build release && check release build-release
build clang && check clang build-clang -LE gui
build normal && check normal build

if [ "$failed" -ne 0 ]; then
  echo "FAILED: see above"
  exit 1
fi
