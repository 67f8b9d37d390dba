# 32-bit x86 Linux, to run the tests as 32-bit code: cmake --preset linux-x86
# The emulated processor is qemu's fullest (max), so that every scanner
# qemu can run runs (all but AVX-512's); the unit tests run once more on a
# Pentium III, which has no SSE2, where they must still find SWAR. What
# each processor has, which the tests hold the program's choice to, is in
# tests/cpu_features.h.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TALLY_CROSS_TARGET i686-linux-gnu)
set(TALLY_QEMU i386)
set(TALLY_QEMU_CPU max)
set(TALLY_QEMU_CPU_BASELINE pentium3)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
