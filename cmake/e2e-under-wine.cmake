# Runs the end-to-end table against a Windows build of the program under
# wine, in a wine prefix of its own: made fresh in a temporary folder,
# initialised once for all cases, and removed afterwards.
#
#   cmake -DRUNNER=e2e_test -DPROGRAM=tally.exe -DWINE=wine64
#         -DWINESERVER=wineserver -P e2e-under-wine.cmake
foreach(var RUNNER PROGRAM WINE WINESERVER)
    if(NOT ${var})
        message(FATAL_ERROR "e2e-under-wine: ${var} is not set")
    endif()
endforeach()
if(NOT EXISTS ${PROGRAM})
    message(FATAL_ERROR "e2e-under-wine: no program at ${PROGRAM}; "
                        "build it first: cmake --workflow --preset windows-x64")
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
execute_process(COMMAND ${WINE} wineboot --init
    INPUT_FILE /dev/null
    OUTPUT_FILE ${prefix}.log ERROR_FILE ${prefix}.log
    RESULT_VARIABLE boot)

if(boot EQUAL 0)
    execute_process(COMMAND ${RUNNER} --program=${PROGRAM} --emulator=${WINE} --windows
        RESULT_VARIABLE result)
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
