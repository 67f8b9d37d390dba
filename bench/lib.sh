# shellcheck shell=bash
# What the benchmark scripts (bench/compare, bench/shapes) share; sourced,
# not run. Sets root (the source tree) and bin (the benchmark build).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$root/build/bench

# The tools the scripts need beside the build.
need_tools() {
    [ -n "${EPOCHREALTIME:-}" ] || { echo "needs bash 5 or later (EPOCHREALTIME)" >&2; exit 1; }
    command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
    command -v taskset >/dev/null || { echo "needs taskset (apt-get install util-linux)" >&2; exit 1; }
}

# The release build with the benchmarks; its output only if it fails.
build() {
    local log
    if ! log=$(cd "$root" && cmake --preset bench 2>&1 && cmake --build --preset bench 2>&1); then
        echo "$log" >&2
        echo "the build failed" >&2
        exit 1
    fi
}

# A temporary folder, removed however the script ends; sets work.
make_work() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# Runs a command and prints its wall time in microseconds; its output is
# dropped, and a failure stops the script.
microseconds() {
    local t0 t1 status=0
    t0=${EPOCHREALTIME//[!0-9]/}
    "$@" </dev/null >/dev/null 2>&1 || status=$?
    t1=${EPOCHREALTIME//[!0-9]/}
    if [ "$status" -ne 0 ]; then
        echo "$* failed (status $status)" >&2
        exit 1
    fi
    echo $((t1 - t0))
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# The processor, and the scanning path the counter takes on it.
machine() {
    echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) processors;" \
        "tally path: $("$bin/bench/counter_bench" --paths)${TALLY_ISA:+; capped at $TALLY_ISA (TALLY_ISA)}"
}

# The peak resident memory of a command, in KB.
peak_kb() { /usr/bin/time -f %M "$@" </dev/null 2>&1 >/dev/null | tail -1; }
