#!/bin/sh
# Runs every fuzz target of a fuzz build for a set time, each on a fresh copy of its seed
# corpus, so the repository's corpus never fills with generated inputs.
#   run_fuzzers.sh BUILD-TREE SECONDS
# A crash, an invariant failure, a leak or a hang (over 10 s on one input) fails the run;
# the reproducer stays in BUILD-TREE/fuzz-runs/<target>/ beside the target's log.
set -u
BUILD=${1:?usage: run_fuzzers.sh BUILD-TREE SECONDS}
SECONDS_EACH=${2:?usage: run_fuzzers.sh BUILD-TREE SECONDS}
SOURCE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "$BUILD" && pwd)
failed=""
summary=""
for seeds in "$SOURCE"/corpus/*/; do
    target=$(basename "$seeds")
    program="$BUILD/fuzz/$target"
    if [ ! -x "$program" ]; then
        echo "fuzz: $target was not built" >&2
        failed="$failed $target"
        continue
    fi
    work="$BUILD/fuzz-runs/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus"
    cp "$seeds"* "$work/corpus/"
    echo "fuzz: $target for $SECONDS_EACH s"
    if "$program" -max_total_time="$SECONDS_EACH" -timeout=10 -print_final_stats=1 \
         -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
        summary="$summary
  $target: $runs executions in $SECONDS_EACH s, no failure"
    else
        tail -n 30 "$work/log" >&2
        grep -E '^(invariant broken|  detail:|SUMMARY:|==[0-9]+==ERROR)' "$work/log" >&2
        echo "fuzz: $target FAILED; reproducer and log in $work/" >&2
        ls "$work" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' | sed "s|^|  $work/|" >&2
        failed="$failed $target"
    fi
done
echo "fuzz: summary$summary"
if [ -n "$failed" ]; then
    echo "fuzz: failed:$failed" >&2
    exit 1
fi
