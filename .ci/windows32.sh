#!/usr/bin/env bash
# CI: the end-to-end runs under wine, in one wine prefix: the whole table
# against the 64-bit Windows program, and the cases marked home against the
# 32-bit one, the program users get, through wine's 32-bit loader under
# qemu-i386. Run after both Windows programs are built.
#
# Needs root (binfmt_misc), qemu-user-static, wine, wine64 and wine32:i386
# (installed by .ci/run). Fails, never skips, when 32-bit programs can't
# be started.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$SECONDS
bash cmake/binfmt-i386.sh
cmake --workflow --preset wine32
echo "windows32: wine runs (64-bit table, 32-bit home cases) in $((SECONDS - start)) s"
