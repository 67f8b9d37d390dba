# Cross compiling for another Linux processor with Debian's cross compilers
# (g++-<triple>); what is built runs under qemu's user-mode emulator
# (qemu-user-static). Programs are linked statically: the emulator then
# needs no libraries of the target, and can't mix the cross compiler's C
# library (in /usr/<triple>) with the machine's own 32-bit one. Included
# by the toolchain files <triple>.cmake, which set TALLY_CROSS_TARGET (the
# triple), TALLY_QEMU (qemu's name for the processor), TALLY_QEMU_CPU (the
# processor it emulates, as its -cpu option names it: the tests know what
# each has, tests/cpu_features.h) and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TALLY_CROSS_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${TALLY_CROSS_TARGET}-g++)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TALLY_CROSS_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest starts the tests through the emulator, and the end-to-end runner,
# itself emulated, starts the program through it (TALLY_EMULATOR), with the
# settings passed on in QEMU_* variables (TALLY_EMULATOR_ENV).
set(TALLY_EMULATOR /usr/bin/qemu-${TALLY_QEMU}-static)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLY_EMULATOR})
set(TALLY_EMULATOR_ENV "")
if(TALLY_QEMU_CPU)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${TALLY_QEMU_CPU})
    list(APPEND TALLY_EMULATOR_ENV QEMU_CPU=${TALLY_QEMU_CPU})
endif()
