# 64-bit Arm Linux (little-endian): cmake --preset linux-arm64
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TALLY_CROSS_TARGET aarch64-linux-gnu)
set(TALLY_QEMU aarch64)
set(TALLY_QEMU_CPU max)  # qemu's fullest processor, which has NEON
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
