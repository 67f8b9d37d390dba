# Runs the end-to-end table against Windows builds of the program under
# wine, in a wine prefix of its own: made fresh in a temporary folder,
# initialised once for all cases, and removed afterwards. The builds' unit
# tests run there first.
#
#   cmake -DRUNNER=e2e_test -DPROGRAM=tally.exe -DWINE=wine64
#         -DWINESERVER=wineserver [-DUNIT_TESTS=windows_tests.exe]
#         [-DPROGRAM32=tally.exe -DWINE32=wine [-DUNIT_TESTS32=windows_tests.exe]]
#         -P e2e-under-wine.cmake
#
# PROGRAM, a 64-bit build, runs through the whole table with WINE. PROGRAM32,
# the 32-bit build, runs in the same prefix with WINE32, wine's 32-bit
# loader, through the cases marked home (e2e_test --home): a 32-bit x86
# program, which this machine runs only through qemu-i386 registered with
# binfmt_misc (cmake/binfmt-i386.sh), slowly. UNIT_TESTS and UNIT_TESTS32,
# the unit tests of the same builds (a GoogleTest program each), run with
# the same loaders.
foreach(var RUNNER PROGRAM WINE WINESERVER)
    if(NOT ${var})
        message(FATAL_ERROR "e2e-under-wine: ${var} is not set")
    endif()
endforeach()
foreach(built PROGRAM UNIT_TESTS)
    if(${built} AND NOT EXISTS ${${built}})
        message(FATAL_ERROR "e2e-under-wine: nothing at ${${built}}; "
                            "build it first: cmake --workflow --preset windows-x64")
    endif()
endforeach()

# Wherever qemu-i386 is registered with binfmt_misc, wine runs 32-bit code
# through it: the set-up of the prefix's 32-bit half, and PROGRAM32. qemu
# gives a 32-bit program almost 4 GiB of address space by default, and
# wine reserves all of it above 2 GiB at start-up in pieces that qemu
# places elsewhere, down to 64 KiB each: a minute for every process, five
# for the prefix. With 2 GiB and a little more (as a 32-bit Windows
# program has) it takes a second or two. qemu's fullest processor has
# AVX2: the program takes the path it takes on most of its users' machines
# (the runner is told which processor it is, for the paths it runs).
set(ENV{QEMU_RESERVED_VA} 0x82000000)
set(qemu_cpu max)
set(ENV{QEMU_CPU} ${qemu_cpu})

if(PROGRAM32)
    foreach(built PROGRAM32 UNIT_TESTS32)
        if(${built} AND NOT EXISTS ${${built}})
            message(FATAL_ERROR "e2e-under-wine: nothing at ${${built}}; "
                                "build it first: cmake --workflow --preset windows-x86")
        endif()
    endforeach()
    if(NOT WINE32 OR NOT EXISTS ${WINE32})
        message(FATAL_ERROR "e2e-under-wine: no 32-bit wine loader (${WINE32}); "
                            "apt-get install wine32:i386 (after dpkg --add-architecture i386)")
    endif()
    # Checked before the prefix is made: wine sets up its 32-bit half in
    # the prefix only when it can start 32-bit programs.
    execute_process(COMMAND ${WINE32} --version RESULT_VARIABLE works OUTPUT_QUIET ERROR_QUIET)
    if(NOT works EQUAL 0)
        message(FATAL_ERROR "e2e-under-wine: ${WINE32}, a 32-bit x86 program, does not start here: "
                            "register qemu-i386 with binfmt_misc first (as root: cmake/binfmt-i386.sh)")
    endif()
endif()

execute_process(COMMAND mktemp -d -t tally-wine-XXXXXX
    OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
set(ENV{WINEPREFIX} ${prefix})
set(ENV{WINEDEBUG} -all)  # no diagnostics of wine's own on standard error
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")  # no .NET or HTML engine set-up
unset(ENV{DISPLAY})       # no windows

# Before any case runs: a server that stays up between cases (it goes 30
# seconds after the last wine process, should this script be stopped before
# it stops the server), and the prefix, made. Their output goes to files,
# not pipes: the server and the services that wineboot starts stay in the
# background and would hold open any pipe they were given (here, or a
# case's output pipes, had a case started them).
execute_process(COMMAND ${WINESERVER} --persistent=30
    INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
string(TIMESTAMP start "%s")
execute_process(COMMAND ${WINE} wineboot --init
    INPUT_FILE /dev/null
    OUTPUT_FILE ${prefix}.log ERROR_FILE ${prefix}.log
    RESULT_VARIABLE boot)
string(TIMESTAMP end "%s")
math(EXPR took "${end} - ${start}")
# How long one case may take follows how long the prefix took to make: both
# are wine starting processes, and both slow down alike when the machine is
# busy or the 32-bit half runs under qemu. A case took 10 to 30 s where the
# prefix took 30 s; eight times the prefix, and at least a minute, leaves
# room for a busier machine, and a case that hangs still ends with its name
# said before ctest's own limit for the whole test.
math(EXPR case_limit "${took} * 8")
if(case_limit LESS 60)
    set(case_limit 60)
endif()
message(STATUS "e2e-under-wine: prefix made in ${took} s; each case may take ${case_limit} s")

# Runs a build's unit tests (`tests`) with the wine loader `loader`, and
# sets `var` to 0 if they pass, else to why not. A silent status 1 is
# wine's loader failing to start, as now and then on a loaded machine (see
# e2e_wine.cpp): tried once more.
function(run_unit_tests var loader tests)
    foreach(try 1 2)
        execute_process(COMMAND ${loader} ${tests} INPUT_FILE /dev/null TIMEOUT ${case_limit}
            OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
        if(NOT (result STREQUAL "1" AND out STREQUAL "" AND err STREQUAL ""))
            break()
        endif()
        message(STATUS "e2e-under-wine: wine ended with status 1 before ${tests} said anything; once more")
    endforeach()
    message("${out}${err}")
    if(result EQUAL 0)
        set(${var} 0 PARENT_SCOPE)
    else()
        set(${var} "${tests} under wine: ${result}" PARENT_SCOPE)
    endif()
endfunction()

if(boot EQUAL 0)
    set(units 0)
    set(units32 0)
    if(UNIT_TESTS)
        run_unit_tests(units ${WINE} ${UNIT_TESTS})
    endif()
    string(TIMESTAMP start "%s")
    execute_process(COMMAND ${RUNNER} --program=${PROGRAM} --emulator=${WINE} --windows --timeout=${case_limit}
        RESULT_VARIABLE result)
    string(TIMESTAMP end "%s")
    math(EXPR took "${end} - ${start}")
    message(STATUS "e2e-under-wine: the table against ${PROGRAM}: ${took} s")
    if(PROGRAM32)
        # glibc loads libgcc_s the first time a thread of a process ends, to
        # unwind it. In wine's 32-bit processes under qemu that load now and
        # then failed, and glibc then aborted the process ("libgcc_s.so.1
        # must be installed for pthread_exit to work"): loaded as each
        # process starts, it is there when a thread ends. (The 64-bit
        # processes load their own.)
        set(ENV{LD_PRELOAD} libgcc_s.so.1)
        if(UNIT_TESTS32)
            run_unit_tests(units32 ${WINE32} ${UNIT_TESTS32})
        endif()
        string(TIMESTAMP start "%s")
        execute_process(COMMAND ${RUNNER} --program=${PROGRAM32} --emulator=${WINE32} --windows --home --x86-32
                --emulated-cpu=i386:${qemu_cpu} --timeout=${case_limit}
            RESULT_VARIABLE result32)
        string(TIMESTAMP end "%s")
        math(EXPR took "${end} - ${start}")
        message(STATUS "e2e-under-wine: the home cases against ${PROGRAM32}: ${took} s")
        if(result EQUAL 0)
            set(result ${result32})
        endif()
    endif()
    foreach(part units units32)
        if(result EQUAL 0)
            set(result "${${part}}")
        endif()
    endforeach()
else()
    file(READ ${prefix}.log log)
    set(result "wineboot failed (${boot}):\n${log}")
endif()

execute_process(COMMAND ${WINESERVER} --kill)
execute_process(COMMAND ${WINESERVER} --wait)
file(REMOVE_RECURSE ${prefix})
file(REMOVE ${prefix}.log)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "e2e-under-wine: ${result}")
endif()
