# 32-bit x86 Linux, to run the tests as 32-bit code: cmake --preset linux-x86
# The emulated processor is qemu's fullest (max), which has SSE2, SSSE3 and
# AVX2 (TALLY_QEMU_PATHS: the sets the tests must run there, the fastest
# last), so every scanner runs; the unit tests run once more on a Pentium
# III, which has no SSE2, where they must still find SWAR.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TALLY_CROSS_TARGET i686-linux-gnu)
set(TALLY_QEMU i386)
set(TALLY_QEMU_CPU max)
set(TALLY_QEMU_PATHS sse2,ssse3,avx2)
set(TALLY_QEMU_CPU_BASELINE pentium3)
set(TALLY_QEMU_CPU_BASELINE_PATHS swar)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
