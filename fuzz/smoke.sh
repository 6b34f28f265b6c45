#!/usr/bin/env bash
# A short libFuzzer run: smoke.sh TARGET SEED_CORPUS WORK_DIR [SECONDS]
# New inputs go to WORK_DIR/corpus (the seed corpus is only read); a crash is saved as
# WORK_DIR/crash-... and makes the run fail. The seed is fixed, so a run on a slower machine
# tries a prefix of the inputs a faster one tried: a smoke run passes or fails the same way.
set -euo pipefail
target=$1 seeds=$2 work=$3 seconds=${4:-5}
mkdir -p "$work/corpus"
exec "$target" -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
  -artifact_prefix="$work/" "$work/corpus" "$seeds"
