#!/usr/bin/env bash
# Configures and builds one variant: scripts/build.sh [normal|asan|release|clang] [ninja args...]
#   normal  → build/          GCC, RelWithDebInfo, every test and the benchmarks
#   asan    → build-asan/     GCC, Debug, AddressSanitizer + UndefinedBehaviorSanitizer, no GUI tests
#   release → build-release/  GCC, Release (-O3), as packagers build it
#   clang   → build-clang/    Clang, the whole tree with the libFuzzer targets: everything
#                             compiled with -fsanitize=fuzzer-no-link,address,undefined; no GUI
#                             tests
# QBX_JOBS sets ninja's parallel jobs (ninja's own choice otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:-normal}
[ $# -gt 0 ] && shift
compilers=()
case "$variant" in
  normal) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  # The sanitizer builds run no window, so they build no GUI test, and carry line tables rather
  # than full debug information (a report still names file and line): both shorten the build.
  asan)
    dir=build-asan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DQBX_SANITIZE=ON -DQBX_BUILD_BENCH=OFF -DQBX_GUI_TESTS=OFF
           -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
    ;;
  release) dir=build-release; flags=(-DCMAKE_BUILD_TYPE=Release -DQBX_BUILD_BENCH=OFF) ;;
  clang)
    dir=build-clang
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQBX_BUILD_FUZZ=ON -DQBX_BUILD_BENCH=OFF
           -DQBX_GUI_TESTS=OFF "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG"
           "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG")
    compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    ;;
  *) echo "usage: $0 [normal|asan|release|clang]" >&2; exit 2 ;;
esac
scripts/install-deps.sh
cmake -S . -B "$dir" -G Ninja "${compilers[@]}" "${flags[@]}" >/dev/null
jobs=()
[ -n "${QBX_JOBS:-}" ] && jobs=(-j "$QBX_JOBS")
cmake --build "$dir" -- "${jobs[@]}" "$@"
