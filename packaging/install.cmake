# What `cmake --install` and the Debian package put in place: the binary, the
# man page, and the licence and changelog under share/doc/mstweight. Building
# the `mstweight` target builds all of it, so a build of the tool alone can be
# installed.
include(GNUInstallDirs)

file(STRINGS packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^mstweight \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${changelog_top}', "
    "but the project version is ${PROJECT_VERSION}: add an entry for it")
endif()

# The copyright file in the machine-readable Debian format, with the licence
# text taken from LICENSE: from its permission notice on, each line indented
# by one space and each blank line written as " .".
file(READ LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" notice_start)
string(SUBSTRING "${licence}" ${notice_start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " MSTWEIGHT_LICENCE_TEXT " ${licence}")
configure_file(packaging/copyright.in copyright @ONLY)

find_program(MSTWEIGHT_GZIP gzip REQUIRED)
set(man_page ${CMAKE_CURRENT_BINARY_DIR}/mstweight.1.gz)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${man_page}
  COMMAND ${CMAKE_COMMAND} -DGZIP=${MSTWEIGHT_GZIP} -DVERSION=${PROJECT_VERSION}
    -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/docs/mstweight.1 -DOUTPUT=${man_page}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/gzip_copy.cmake
  DEPENDS docs/mstweight.1 packaging/gzip_copy.cmake
  VERBATIM)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -DGZIP=${MSTWEIGHT_GZIP}
    -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog -DOUTPUT=${changelog}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/gzip_copy.cmake
  DEPENDS packaging/changelog packaging/gzip_copy.cmake
  VERBATIM)
add_custom_target(mstweight_docs DEPENDS ${man_page} ${changelog})
add_dependencies(mstweight mstweight_docs)

install(TARGETS mstweight RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${changelog}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(packaging/debian.cmake)
