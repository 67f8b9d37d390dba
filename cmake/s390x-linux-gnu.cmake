# IBM Z Linux (64-bit, big-endian): cmake --preset linux-s390x
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TALLY_CROSS_TARGET s390x-linux-gnu)
set(TALLY_QEMU s390x)
set(TALLY_QEMU_CPU qemu)  # qemu's own processor; big-endian: SWAR, the fastest it has
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
