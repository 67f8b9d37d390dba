# 32-bit Windows (PE32), the program users get: cmake --preset windows-x86
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TALLY_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
