#!/usr/bin/env bash
# CI: the program built for other processors and tested there under qemu's
# user-mode emulator: 32-bit x86 (every scanner: qemu's max processor has
# SSE2 and AVX2; then a Pentium III, which has none), 64-bit Arm
# (little-endian, with NEON) and IBM Z (big-endian, where SWAR serves).
# The toolchain files name each emulated processor (TALLY_QEMU_CPU), and
# tests/cpu_features.h says what it has, which the program's choice of
# instruction set is held to.
# Unit tests (in one process) and the end-to-end table, warnings as
# errors; the cases labelled long (minutes under emulation, and nothing
# there depends on the processor) run natively only, apart from the 4 GiB
# entry on 32-bit x86.
#
# Needs g++-i686-linux-gnu g++-aarch64-linux-gnu g++-s390x-linux-gnu
# qemu-user-static (installed by .ci/run).
set -euo pipefail
cd "$(dirname "$0")/.."
export TALLY_WERROR=ON

for preset in linux-x86 linux-arm64 linux-s390x; do
    start=$SECONDS
    cmake --workflow --preset "$preset"
    echo "cross: $preset built and tested in $((SECONDS - start)) s"
done

# An entry of 4 GiB on a build whose size_t is 32 bits (about a minute
# and a half under emulation).
start=$SECONDS
ctest --test-dir build/linux-x86 --output-on-failure -R '^counter_long$'
echo "cross: linux-x86 4 GiB entry in $((SECONDS - start)) s"
