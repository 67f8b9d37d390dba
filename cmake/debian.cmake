# The Debian package: `cpack --preset deb` (or `cmake --workflow --preset
# deb`) makes tally_<version>_<arch>.deb from the install rules, with its
# dependencies worked out by dpkg-shlibdeps. Included from CMakeLists.txt.
# The project has no mail address of its own: a name and an address that
# can't be delivered to (.invalid is reserved for that), so that no one
# writes to a stranger. Set TALLY_MAINTAINER to a real one to publish.
set(TALLY_MAINTAINER "tally developers <noreply@tally.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_CONTACT ${TALLY_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tally_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count the whole numbers 0 to 100 in data.txt")
set(CPACK_PACKAGE_DESCRIPTION [[
tally reads the whole numbers in the file data.txt in the current folder,
counts how often each value from 0 through 100 occurs, and prints one
"value : count" line for each value that occurs, in ascending order.
Other numbers and entries that are not numbers are skipped, and summed up
on standard error. Counts are exact and never wrap, and files of any size
are read with a fixed amount of memory.
.
When started from a terminal, tally waits for a key press before it exits,
as the Windows console program it comes from does.]])
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)  # the description holds quotes

# Debian's own rules for what lies in the package, applied to the staged
# files: a compressed manual page, the copyright file, the changelog, and a
# program stripped of what it doesn't need.
set(CPACK_TALLY_DOC_SOURCE ${PROJECT_SOURCE_DIR}/doc)
set(CPACK_TALLY_STRIP ${CMAKE_STRIP})
set(CPACK_TALLY_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_TALLY_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_TALLY_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-stage.cmake)
include(CPack)
