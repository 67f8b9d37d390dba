# shellcheck shell=bash
# What the benchmark scripts (bench/compare, bench/shapes, bench/large)
# share; sourced, not run. Sets root (the source tree), bin (the benchmark
# build) and floor_buffers (the buffer sizes the best floor is timed with).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$root/build/bench

# Sets floor_buffers, the buffer sizes the best floor (bench/floor.cpp)
# is timed with in every round, the fastest kept: FLOOR_BUFFERS, from 64
# KiB to 1 MiB by default (one size keeps that one); stops the script on
# a list of something else.
buffers_asked() {
    local size
    read -ra floor_buffers <<<"${FLOOR_BUFFERS:-64K 128K 256K 512K 1M}"
    for size in "${floor_buffers[@]}"; do
        [[ $size =~ ^[1-9][0-9]*[KM]?$ ]] ||
            { echo "FLOOR_BUFFERS is a list of buffer sizes such as '64K 1M', not '$FLOOR_BUFFERS'" >&2; exit 2; }
    done
    [ "${#floor_buffers[@]}" -gt 0 ] || { echo "FLOOR_BUFFERS names no buffer size" >&2; exit 2; }
}
buffers_asked

# Sets baseline to the full path of the program BASELINE names (another
# build of tally, timed in the same rounds), or to nothing where it is
# unset; stops the script where there is no program.
baseline_asked() {
    baseline=${BASELINE:-}
    [ -n "$baseline" ] || return 0
    if ! [ -f "$baseline" ] || ! [ -x "$baseline" ]; then
        echo "BASELINE: no program at '$baseline'" >&2
        exit 2
    fi
    baseline=$(cd "$(dirname "$baseline")" && pwd)/$(basename "$baseline")
}

# Stops the script unless $2, the value of the variable named $1, is a
# whole number from $3.
whole() {
    if ! [[ $2 =~ ^[0-9]+$ ]] || [ "$2" -lt "$3" ]; then
        echo "$1 must be a whole number from $3, not '$2'" >&2
        exit 2
    fi
}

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

# The processor, the scanning path the counter takes on it, and the set
# the floor counts line feeds with.
machine() {
    echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) processors;" \
        "tally path: $("$bin/bench/counter_bench" --paths)${TALLY_ISA:+; capped at $TALLY_ISA (TALLY_ISA)};" \
        "floor: $("$bin/bench/floor" --paths | sed 's/;.*//')"
}

# Stops the script if tally doesn't know the set TALLY_ISA names: it would
# count with another and say so on every run.
known_isa() {
    local note
    [ -n "${TALLY_ISA:-}" ] || return 0
    mkdir "$work/isa"
    printf '1\n' >"$work/isa/data.txt"  # tally reads TALLY_ISA once it has a file to count
    note=$(cd "$work/isa" && "$bin/tally" </dev/null 2>&1 >/dev/null) || true
    rm -r "$work/isa"
    if [[ $note == *TALLY_ISA=* ]]; then
        echo "this build of tally doesn't know TALLY_ISA=$TALLY_ISA: $note" >&2
        exit 2
    fi
}

# The instruction set tally counts with here: the fastest the build and
# the processor have, at or below TALLY_ISA when that is set.
tally_set() {
    local set taken=portable
    for set in $(tally_sets "${TALLY_ISA:-}"); do taken=$set; done
    echo "$taken"
}

# The targets for tally's time over the floor's, by the instruction set
# tally counts with ($1): for_values (shapes 1-3: lines, spaces, crlf),
# for_others (4, 5, 7, 8: large, signs, ids, sparse) and for_words (6:
# invalid) on both cores, and for_one_core (the values on one core, over
# the floor on one core); "-" for none.
# shellcheck disable=SC2034  # read by the scripts that source this
targets_for() {
    for_one_core="-"
    case $1 in
    avx512) for_values="<= 1.8, aim 1.5" for_others="<= 2.4" for_words="<= 2.8" for_one_core="<= 2.0" ;;
    avx2) for_values="<= 2.2" for_others="<= 3.0" for_words="<= 3.0" ;;
    ssse3) for_values="<= 3.0" for_others="<= 4.0" for_words="<= 4.0" ;;
    *) for_values="-" for_others="-" for_words="-" ;;
    esac
}

# Runs the floor with the arguments given on data.txt, on both cores and
# on one; says so when it doesn't count $1 line feeds.
floor_counts() {
    local want=$1 got
    shift
    got=$("$bin/bench/floor" "$@" </dev/null 2>&1) || true
    [ "$got" = "$want" ] || echo "floor $* counted '$got' line feeds, wc -l $want"
    got=$(taskset -c 0 "$bin/bench/floor" "$@" </dev/null 2>&1) || true
    [ "$got" = "$want" ] || echo "floor $* on one core counted '$got' line feeds, wc -l $want"
}

# How the floors' counts of data.txt's line feeds differ from `wc -l`'s,
# or nothing: the plan floor and the best floor with every set they have
# here, the best with each buffer size, on both cores and on one.
floor_wrong() {
    local want set size sets
    want=$(wc -l <data.txt)
    read -ra sets <<<"$("$bin/bench/floor" --paths | sed 's/.*available://')"
    for set in "${sets[@]}"; do
        floor_counts "$want" plan "$set"
        floor_counts "$want" best "${floor_buffers[0]}" "$set"
    done
    for size in "${floor_buffers[@]:1}"; do
        floor_counts "$want" best "$size"
    done
}

# Empties the files the best floor's times go to ($1.SIZE.t).
clear_best_floor() {
    local size
    for size in "${floor_buffers[@]}"; do : >"$1.$size.t"; done
}

# Times the best floor on data.txt once with each buffer size, adding the
# times to $1.SIZE.t; the words from $3 on time it and print the time
# (microseconds, microseconds taskset -c 0, ...). Round $2 starts at
# another size than the round before, so that no size always runs first.
time_best_floor() {
    local name=$1 round=$2 i size
    shift 2
    for ((i = 0; i < ${#floor_buffers[@]}; i++)); do
        size=${floor_buffers[(i + round) % ${#floor_buffers[@]}]}
        "$@" "$bin/bench/floor" best "$size" >>"$name.$size.t"
    done
}

# The instruction sets this build of tally has and this processor runs,
# from the slowest to the fastest (counter_bench --paths), up to the one
# $1 names if it is given, on one line.
tally_sets() {
    local paths listed available set taken=()
    paths=$("$bin/bench/counter_bench" --paths)
    listed=${paths#*sets:}
    available=" ${paths##*available:} "
    for set in ${listed%%;*}; do
        [[ $available != *" $set "* ]] || taken+=("$set")
        [ "$set" != "${1:-}" ] || break
    done
    echo "${taken[*]}"
}

# The best floor timed into $1.SIZE.t: the lowest median of the buffer
# sizes, in microseconds, and that size.
fastest_floor() {
    local size us best_us="" best_size=""
    for size in "${floor_buffers[@]}"; do
        us=$(median <"$1.$size.t")
        if [ -z "$best_us" ] || [ "$us" -lt "$best_us" ]; then
            best_us=$us
            best_size=$size
        fi
    done
    echo "$best_us $best_size"
}

# How a run of a command on data.txt differs from the reference's output
# (ref.out, ref.err), or nothing; with up to LINES ($1) lines of each
# difference (< the reference's).
difference() {
    local lines=$1 status=0
    shift
    "$@" </dev/null >got.out 2>got.err || status=$?
    [ "$status" -eq 0 ] || echo "$* exited with status $status"
    if ! cmp -s ref.out got.out; then
        echo "the standard output of $* differs from the reference's"
        diff ref.out got.out | head -n "$lines" || true
    fi
    if ! cmp -s ref.err got.err; then
        echo "the standard error of $* differs from the reference's"
        diff ref.err got.err | head -n "$lines" || true
    fi
}

# The peak resident memory of a command, in KB.
peak_kb() { /usr/bin/time -f %M "$@" </dev/null 2>&1 >/dev/null | tail -1; }
