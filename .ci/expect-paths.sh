#!/usr/bin/env bash
# Prints, separated by commas, the counter's fast paths this processor
# should run, as the kernel reports its features (independently of the
# program's own detection). The unit tests fail when one of them was not
# run (TALLY_EXPECT_PATHS).
set -euo pipefail
flags=" $(grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2) "
paths=()
case "$(uname -m)" in
x86_64)
    paths+=(swar sse2)
    [[ $flags == *" ssse3 "* ]] && paths+=(ssse3)
    [[ $flags == *" avx2 "* ]] && paths+=(avx2)
    [[ $flags == *" avx512bw "* && $flags == *" avx512vbmi "* && $flags == *" avx512_vbmi2 "* ]] && paths+=(avx512)
    ;;
esac
(IFS=,; echo "${paths[*]}")
