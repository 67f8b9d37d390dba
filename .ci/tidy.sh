#!/usr/bin/env bash
# CI, called from .ci/run: clang-tidy (.clang-tidy's checks, warnings as
# errors) over the program's source files, each as a build compiles it.
#
# The files are those the builds compile, read from the compile_commands.json
# that CMake writes when it configures a build: a file that is added,
# renamed or moved to another build is checked with no list to edit here.
# The builds, each configured afresh in build/tidy/<preset> (configured
# only, not built; without the tests) from its preset:
#
#   default      this machine's (x86-64 Linux): the POSIX platform file and
#                the x86 scanners
#   windows-x86  the 32-bit Windows program users get, with mingw-w64's
#                headers: the Windows platform files, and the rest at 32 bits
#   linux-arm64  64-bit Arm: the files that only such builds compile
#                (scan/neon.cpp); the others are as in default, and are not
#                checked twice
#
# Every .cpp under tally/ must be compiled by one of them: one that none
# compiles fails here, to be added to a build (or to the list above).
#
# clang-tidy is clang: for a cross build it takes the target from the
# compiler's name in compile_commands.json (i686-w64-mingw32-g++-posix), and
# is given the C++ library headers that compiler itself uses (clang does not
# find mingw-w64's on its own). The "N warnings generated." lines it writes
# for every file (the warnings it suppresses, in system headers) are left
# out of the log, so that what is shown is a finding.
#
# Needs clang-tidy, cmake, g++-mingw-w64-i686 and g++-aarch64-linux-gnu
# (installed by .ci/run). Runs two clang-tidy at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=build/tidy

# preset, and which of its files: all, or those no build above compiled.
builds=(
    "default all"
    "windows-x86 all"
    "linux-arm64 new"
)

rm -rf "$out"
mkdir -p "$out/logs"
declare -A checked  # the files checked
jobs=()             # "build-dir<TAB>file"
for build in "${builds[@]}"; do
    read -r preset which <<<"$build"
    dir=$out/$preset
    cmake --preset "$preset" -B "$dir" -DTALLY_TESTS=OFF >"$out/logs/$preset.configure" 2>&1 ||
        { cat "$out/logs/$preset.configure"; echo "tidy: configuring $preset failed" >&2; exit 1; }
    db=$dir/compile_commands.json
    [ -f "$db" ] || { echo "tidy: $preset wrote no $db (CMAKE_EXPORT_COMPILE_COMMANDS)" >&2; exit 1; }

    # The C++ library headers of the build's own compiler, in its order.
    cxx=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' "$db" | head -n 1)
    stdlib=$("$cxx" -x c++ -E -v - </dev/null 2>&1 |
             sed -n '/^#include <\.\.\.>/,/^End of search list/s|^ \(/.*/c++.*\)$|\1|p')
    [ -n "$stdlib" ] || { echo "tidy: $cxx names no C++ library headers" >&2; exit 1; }
    args=()
    for d in $stdlib; do args+=("--extra-arg=-stdlib++-isystem$d"); done
    printf '%s\n' "${args[@]}" >"$dir/tidy-args"

    files=$(sed -n 's|^ *"file": "\(.*\)",\{0,1\}$|\1|p' "$db" | sed "s|^$root/||" | grep '^tally/' | LC_ALL=C sort -u)
    mine=()
    for f in $files; do
        [ "$which" = all ] || [ -z "${checked[$f]:-}" ] || continue
        checked[$f]=1
        mine+=("$f")
        jobs+=("$dir"$'\t'"$f")
    done
    echo "tidy: $preset: ${#mine[@]} file(s): ${mine[*]}"
done

# Every source file of the program is checked somewhere.
missing=()
while IFS= read -r f; do
    [ -n "${checked[$f]:-}" ] || missing+=("$f")
done < <(find tally -name '*.cpp' | LC_ALL=C sort)
if [ ${#missing[@]} -gt 0 ]; then
    echo "tidy: compiled by none of the builds checked (${builds[*]%% *}): ${missing[*]}" >&2
    echo "tidy: add each to a build in CMakeLists.txt, or the build that compiles it to .ci/tidy.sh" >&2
    exit 1
fi

# One clang-tidy per file and build, two at a time, each one's output to a
# log of its own, headed by what it checked.
log_of() { echo "$out/logs/$(basename "$1")--$(tr / _ <<<"$2").log"; }  # BUILD-DIR FILE
tidy_one() {  # BUILD-DIR FILE
    local log
    log=$(log_of "$1" "$2")
    local -a args
    mapfile -t args <"$1/tidy-args"
    echo "---- clang-tidy, $(basename "$1"): $2 ----" >"$log"
    clang-tidy -p "$1" --quiet --warnings-as-errors='*' "${args[@]}" "$2" >>"$log" 2>&1 || touch "$log.found"
}
export -f log_of tidy_one
export out
printf '%s\n' "${jobs[@]}" |
    xargs -d '\n' -P 2 -n 1 bash -c 'IFS=$'"'\t'"' read -r dir file <<<"$1"; tidy_one "$dir" "$file"' _

# The logs of those that found something, in the order above, without the
# noise; a finding in a header, met again in each file that includes it,
# is shown the first time only.
found=()
for job in "${jobs[@]}"; do
    log=$(log_of "${job%%$'\t'*}" "${job#*$'\t'}")
    [ ! -e "$log.found" ] || found+=("$log")
done
if [ ${#found[@]} -gt 0 ]; then
    awk '
        function flush() {
            if (block != "" && !(block in seen)) { seen[block] = 1; printf "%s", block; shown++ }
            block = ""
        }
        function section_end() { flush(); if (header && !shown) print "(only findings shown above)"; shown = 0 }
        /^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$/ { next }
        /^---- clang-tidy, / { section_end(); print; header = 1; next }
        /^[^ ].*:[0-9]+:[0-9]+: (warning|error): / || /^Error while processing / { flush(); block = $0 "\n"; next }
        { block = block $0 "\n" }
        END { section_end() }
    ' "${found[@]}"
    echo "tidy: clang-tidy found the above in ${#found[@]} of ${#jobs[@]} checks (logs in $out/logs)" >&2
    exit 1
fi
echo "tidy: ${#jobs[@]} checks of ${#checked[@]} files, nothing found"
