# Run by CPack on the staged files of the Debian package, before they are
# packed (CPACK_PRE_BUILD_SCRIPTS in debian.cmake): Debian wants the manual
# page and the changelog compressed with `gzip -9n`, the copyright file
# beside the other documents, and the program stripped as its own tools
# strip it: CPack's strip leaves the compiler's .comment section, which only
# names the compiler. `cmake --install` leaves all of these as they are.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/${CPACK_TALLY_DOCDIR})

# The changelog's newest entry must be this version.
file(STRINGS ${CPACK_TALLY_DOC_SOURCE}/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
    message(FATAL_ERROR "doc/changelog begins with \"${newest}\": "
                        "add an entry for ${CPACK_PACKAGE_VERSION} first")
endif()

file(COPY ${CPACK_TALLY_DOC_SOURCE}/copyright ${CPACK_TALLY_DOC_SOURCE}/changelog
     DESTINATION ${doc}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(
    COMMAND ${CPACK_TALLY_STRIP} --remove-section=.comment --remove-section=.note
            --strip-unneeded ${root}/${CPACK_TALLY_BINDIR}/tally
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(
    COMMAND gzip -9nf ${doc}/changelog ${root}/${CPACK_TALLY_MANDIR}/man1/tally.1
    COMMAND_ERROR_IS_FATAL ANY)
