# Cross compiling for Windows with Debian's mingw-w64 compilers. Included by
# mingw-w64-i686.cmake and mingw-w64-x86_64.cmake, which set
# TALLY_MINGW_TARGET (the compilers' prefix) and CMAKE_SYSTEM_PROCESSOR.
#
# The posix threading variant (g++-posix): it has the whole C++ thread
# library, and with -static (set in CMakeLists.txt) its thread support is
# linked into the program, so no libwinpthread DLL is needed beside it.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TALLY_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALLY_MINGW_TARGET}-g++-posix)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TALLY_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
