#!/usr/bin/env bash
# CI, called from .ci/run: fuzz the counter for a minute, from a copy of the
# seed corpus (the repository's stays as it is). Any finding fails.
# Needs clang and libclang-rt-14-dev (installed by .ci/run).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset fuzz
cmake --build --preset fuzz
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp fuzz/corpus/* "$corpus"/
findings=build/fuzz/findings
rm -rf "$findings" && mkdir -p "$findings"
if ! build/fuzz/tally_fuzz -max_total_time=60 -print_final_stats=1 -dict=fuzz/tally.dict \
        -artifact_prefix="$findings/" "$corpus" >build/fuzz/fuzz.log 2>&1; then
    tail -n 40 build/fuzz/fuzz.log
    for f in "$findings"/*; do
        [ -e "$f" ] || continue
        echo "input $f:"
        od -An -c "$f"
    done
    echo "CI: the fuzzer found a fault" >&2
    exit 1
fi
grep -E '^Done [0-9]+ runs' build/fuzz/fuzz.log
echo "fuzzer executions: $(sed -n 's/^stat::number_of_executed_units: *//p' build/fuzz/fuzz.log)"
