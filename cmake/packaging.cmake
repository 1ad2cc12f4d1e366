# Install rules and the Debian package. Included from the root CMakeLists.txt
# once the quill_rig target exists. Every destination is relative to the
# install prefix, so --prefix, DESTDIR and CPack all work.

include(GNUInstallDirs)

# bash-completion's pkg-config value is an absolute /usr path, which breaks
# every other prefix; the relative default is searched by bash-completion
# through XDG_DATA_DIRS for both /usr and /usr/local.
set(QUILL_RIG_BASH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
    CACHE STRING "Where the bash completion goes, relative to the install prefix")
set(QUILL_RIG_PACKAGE_MAINTAINER "quill_rig developers <quill-rig@example.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

# Debian package names allow no underscore; the command keeps its name.
set(QUILL_RIG_PACKAGE_NAME quill-rig)

install(TARGETS quill_rig RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page carries the project version; Debian wants it gzip -9
# compressed, and -n keeps name and time stamp out so packages reproduce.
find_program(QUILL_RIG_GZIP gzip REQUIRED)
set(QUILL_RIG_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/doc/quill_rig.1)
configure_file(doc/quill_rig.1 ${QUILL_RIG_MAN_PAGE} @ONLY)
add_custom_command(
  OUTPUT ${QUILL_RIG_MAN_PAGE}.gz
  COMMAND ${QUILL_RIG_GZIP} -9n -c ${QUILL_RIG_MAN_PAGE} > ${QUILL_RIG_MAN_PAGE}.gz
  DEPENDS ${QUILL_RIG_MAN_PAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(quill_rig_man_page ALL DEPENDS ${QUILL_RIG_MAN_PAGE}.gz)
install(FILES ${QUILL_RIG_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES completions/quill_rig.bash DESTINATION ${QUILL_RIG_BASH_COMPLETION_DIR}
        RENAME quill_rig)
install(FILES completions/_quill_rig DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES completions/quill_rig.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# Debian looks for the copyright file under the package's name, not the
# project's (CMAKE_INSTALL_DOCDIR would say quill_rig).
install(FILES doc/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QUILL_RIG_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VENDOR "quill_rig developers")
set(CPACK_PACKAGE_CONTACT "${QUILL_RIG_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "quill_rig is started from a shell with a command word. Its bench\n"
  "command announces a benchmark run by writing one coloured log event\n"
  "to standard output; help, -h and --help print usage and help text.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stack traces need the symbols.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_PACKAGE_NAME ${QUILL_RIG_PACKAGE_NAME})
# CPack would name the building machine's architecture; a cross build packs
# for its target.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH -t${CMAKE_LIBRARY_ARCHITECTURE}
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILL_RIG_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The release binary is static, so Depends comes out empty; a dynamic build
# gets its libraries listed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

if(BUILD_TESTING)
  add_subdirectory(tests/packaging)
endif()
