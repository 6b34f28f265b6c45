#!/usr/bin/env bash
# Builds and tests the asan, clang and normal variants (or those named: scripts/test.sh
# [VARIANT...], release among them), one line per stage; build and test logs go to build-logs/.
#   asan     GCC with AddressSanitizer + UndefinedBehaviorSanitizer: every test without a display
#            or a browser (Chromium reads the pages the same whatever built glyphveil)
#   release  GCC Release (-O3): every test; only when named (the normal build is GCC optimized
#            too and runs every test, and a fourth build would take CI past half an hour)
#   clang    Clang, the whole tree with the fuzz targets (coverage + sanitizers): every test
#            without a display or a browser, and a short run of each fuzz target (ctest label "fuzz")
#   normal   the usual build: every test, the Qt ones offscreen; its summary ends the output
# The tests run as an ordinary user, since root reads and writes every file whatever its mode:
# run as root, this script builds as root and runs ctest as QBX_TEST_USER (qbxtest unless set;
# created when missing), then runs the tests labelled "root" as root in a stage of their own.
# Run as anyone else, it runs the tests as that user and skips the root stages. Each test stage
# gets a scratch home, temporary folder and XDG folders of its own and a clean environment (CI
# passes through: with CI=true a test fails where it would skip for a missing program).
# A failed stage prints the tail of its build log, or each failed test's output in full; the
# later stages still run. The exit status is non-zero when anything failed.
set -uo pipefail
variants=("$@")
[ $# -gt 0 ] || variants=(asan clang normal)
for v in "${variants[@]}"; do
  case "$v" in
    asan | release | clang | normal) ;;
    *) echo "usage: $0 [asan|release|clang|normal]..." >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
# The test user reads the build trees.
umask 022
jobs=${QBX_JOBS:-$(nproc)}  # ctest's parallel tests (scripts/build.sh reads QBX_JOBS too)
logs=build-logs
mkdir -p "$logs"
failed=0

sanitizers=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)

now() { date +%s; }

# The scratch folders of the stage that runs, removed also when this script is stopped.
current_scratch=
remove_scratch() {
  [ -n "$current_scratch" ] || return 0
  # A test may have taken its own permissions away.
  chmod -R u+rwX "$current_scratch" 2>/dev/null
  rm -rf "$current_scratch"
  current_scratch=
}
trap remove_scratch EXIT

# Who runs the tests, and how to become them.
if [ "$(id -u)" -eq 0 ]; then
  scripts/install-deps.sh >"$logs/install-deps.log" 2>&1 ||
    { echo "install-deps: FAILED; see $logs/install-deps.log"; exit 1; }
  test_user=${QBX_TEST_USER:-qbxtest}
  if ! id -u "$test_user" >/dev/null 2>&1 &&
      ! useradd --system --create-home --shell /usr/sbin/nologin "$test_user"; then
    echo "could not create the test user $test_user"
    exit 1
  fi
  become=(setpriv "--reuid=$(id -u "$test_user")" "--regid=$(id -g "$test_user")" --init-groups --)
  # A tree cloned under a private folder (/root is 0700): the test user gets search permission
  # (x, not read) on just the folders on the way that deny it, through an ACL entry of its own.
  dir=$PWD
  while [ "$dir" != / ]; do
    dir=$(dirname "$dir")
    if ! "${become[@]}" test -x "$dir"; then
      if setfacl -m "u:$test_user:x" "$dir" 2>/dev/null; then
        echo "note: $test_user may now pass through $dir (ACL u:$test_user:x) to reach the tree"
      fi
    fi
  done
else
  test_user=$(id -un)
  become=()
fi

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

# check NAME DIR user|root [ctest args...]: runs tests of one build as the test user or as root.
check() {
  local variant=$1 dir=$2 as=$3 name log start scratch written who runner=() status=0
  shift 3
  if [ "$as" = root ]; then
    name="$variant as root" log="$logs/test-$variant-root.log" who=root
    if [ "$(id -u)" -ne 0 ]; then
      echo "test $name: skipped (the tests labelled \"root\" need root; this runs as $test_user)"
      return 0
    fi
  else
    name="$variant as $test_user" log="$logs/test-$variant.log" who=$test_user
    runner=("${become[@]}")
  fi
  start=$(now)
  # Scratch folders for this stage, owned by who runs it. In the build tree, ctest writes its
  # logs to Testing/, the install test's `cmake --install` its list of installed files to
  # install_manifest.txt and the fuzz runs their inputs and crash files to fuzz-runs/; the
  # tests write nothing else there.
  scratch=$(mktemp -d /tmp/qbx-test-XXXXXX)
  current_scratch=$scratch
  mkdir -p "$scratch"/{home,tmp,config,data,cache,state,runtime} "$dir/Testing"
  chmod 700 "$scratch/runtime"
  # Like /tmp: a test may run a program as yet another user (setpriv) on files it made there.
  chmod 755 "$scratch"
  chmod 1777 "$scratch/tmp"
  touch "$dir/install_manifest.txt"
  written=("$dir/Testing" "$dir/install_manifest.txt")
  if [ -d "$dir/fuzz" ]; then
    mkdir -p "$dir/fuzz-runs"
    written+=("$dir/fuzz-runs")
  fi
  if [ ${#runner[@]} -gt 0 ]; then
    chown -R "$test_user:" "$scratch" "${written[@]}"
    if ! "${runner[@]}" test -r "$dir/CTestTestfile.cmake" -a -r tests/CMakeLists.txt; then
      echo "test $name: FAILED; $test_user cannot read $PWD/$dir or $PWD/tests" \
           "(every folder on the way needs o+rx; or clone the tree under a readable folder)"
      failed=1
      remove_scratch
      return 1
    fi
  fi
  env -i PATH="$PATH" ${CI:+CI="$CI"} ${LANG:+LANG="$LANG"} ${LC_ALL:+LC_ALL="$LC_ALL"} ${TERM:+TERM="$TERM"} \
      ${TZ:+TZ="$TZ"} USER="$who" LOGNAME="$who" HOME="$scratch/home" TMPDIR="$scratch/tmp" \
      XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
      XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" \
      XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen "${sanitizers[@]}" \
      "${runner[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" >"$log" 2>&1 ||
    status=$?
  remove_scratch
  if [ "$status" -ne 0 ]; then
    echo "test $name: FAILED ($(( $(now) - start )) s); full log in $log"
    failed=1
  elif grep -q '^No tests were found' "$log"; then
    echo "test $name: ok, no tests ($(( $(now) - start )) s)"
  else
    echo "test $name: ok ($(( $(now) - start )) s)"
  fi
  failures_and_summary "$log"
}

# stages NAME DIR LABELS-TO-LEAVE-OUT: builds it, runs its root stage and its tests.
stages() {
  build "$1" || return
  if [ "$1" = normal ]; then
    # The normal build's summary ends the output.
    check "$1" "$2" root -L '^root$' ${3:+-LE "^($3)\$"}
    check "$1" "$2" user -LE "^(${3:+$3|}root)\$"
  else
    check "$1" "$2" user -LE "^(${3:+$3|}root)\$"
    check "$1" "$2" root -L '^root$' ${3:+-LE "^($3)\$"}
  fi
}

for v in "${variants[@]}"; do
  case "$v" in
    asan) stages asan build-asan 'gui|browser' ;;
    release) stages release build-release "" ;;
    clang) stages clang build-clang 'gui|browser' ;;
    normal) stages normal build "" ;;
  esac
done

if [ "$failed" -ne 0 ]; then
  echo "FAILED: see above"
  exit 1
fi
