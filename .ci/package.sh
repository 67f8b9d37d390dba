#!/usr/bin/env bash
# CI, called from .ci/run: the program builds, installs and packages without
# GoogleTest; only the user's documents are installed; the Debian package
# passes lintian, installs, runs from PATH, has its manual page, and removes
# cleanly. Needs root (dpkg), lintian and man-db.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

# What the installed program must print, byte for byte, with standard input
# not a terminal (so it does not wait).
small_data=$'42 7 100 0 7\n13 101\n'
small_out=$'0 : 1\n7 : 2\n13 : 1\n42 : 1\n100 : 1\n'
small_err=$'tally: skipped 1 number outside 0..100 (line 2: 101)\n'
missing_out=$'\xB6\x7D\xC0\xC9\xA5\xA2\xB1\xD1\x3A\x20data.txt\n'
missing_err=$'tally: cannot open data.txt: No such file or directory\n'

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "package.sh: $*" >&2; exit 1; }

# Without GoogleTest the tests can't be built, and the default preset says
# so at configure time rather than passing with no test run.
if cmake -S . -B "$work/no-gtest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        >"$work/no-gtest.log" 2>&1; then
    fail "configuring with the tests but without GoogleTest did not fail"
fi
grep -q "The tests need GoogleTest" "$work/no-gtest.log" ||
    { cat "$work/no-gtest.log"; fail "no clear message without GoogleTest"; }

# The package, from the release preset, which doesn't look for GoogleTest.
cmake --workflow --preset deb
! grep -qi gtest build/release/CMakeCache.txt || fail "the release preset looks for GoogleTest"
debs=(build/release/tally_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single .deb: ${debs[*]}"
deb="${debs[0]}"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

# Of the documents, the package holds what a user reads: the README, and
# Debian's copyright and changelog; the developers' documents in doc/ stay
# in the repository.
docs=$(dpkg-deb --contents "$deb" | awk '{print $NF}' | sed -n 's|^\./usr/share/doc/tally/\(.\)|\1|p' |
       LC_ALL=C sort | tr '\n' ' ')
[ "$docs" = "README.md changelog.gz copyright " ] || fail "the package's /usr/share/doc/tally holds: $docs"

# lintian fails on errors; its warnings and notes are shown. The program
# must also be hardened (bind now, RELRO, PIE, checked C library calls) and
# stripped as Debian strips it: those tags are only notes and warnings, so
# they are looked for here.
lintian --display-info --fail-on error "$deb" | tee "$work/lintian.txt"
if grep -E ': (hardening-no-[a-z-]+|binary-has-unneeded-section)( |$)' "$work/lintian.txt"; then
    fail "lintian: the program is not hardened or not stripped as it should be"
fi

# The install rules alone, to a prefix.
cmake --install build/release --prefix "$work/prefix" >/dev/null
for f in bin/tally share/man/man1/tally.1 share/doc/tally/README.md; do
    [ -f "$work/prefix/$f" ] || fail "cmake --install did not install $f"
done
docs=$(ls -A "$work/prefix/share/doc/tally" | tr '\n' ' ')
[ "$docs" = "README.md " ] || fail "cmake --install put in share/doc/tally: $docs"

# Installed, the program runs from PATH in any folder.
dpkg -i "$deb"
[ "$(command -v tally)" = /usr/bin/tally ] || fail "tally is not /usr/bin/tally on PATH"

check() {  # name, data (or - for no data.txt), expected stdout, expected stderr
    local dir="$work/$1"
    mkdir "$dir"
    [ "$2" = - ] || printf '%s' "$2" >"$dir/data.txt"
    local status=0
    (cd "$dir" && timeout 10 tally </dev/null >out 2>err) || status=$?
    [ $status -eq 0 ] || fail "$1: exit status $status"
    printf '%s' "$3" | cmp - "$dir/out" || { od -c "$dir/out"; fail "$1: standard output differs"; }
    printf '%s' "$4" | cmp - "$dir/err" || { od -c "$dir/err"; fail "$1: standard error differs"; }
    echo "installed tally, $1: as expected"
}
check small_file "$small_data" "$small_out" "$small_err"
check missing_file - "$missing_out" "$missing_err"

page="$(man -w tally)"
[ "$page" = /usr/share/man/man1/tally.1.gz ] || fail "man -w tally gives '$page'"
MANWIDTH=80 man tally 2>&1 | sed -n 1,12p

dpkg -r tally
[ ! -e /usr/bin/tally ] && [ ! -e "$page" ] || fail "dpkg -r left files behind"
echo "package part: $((SECONDS - start)) s"
