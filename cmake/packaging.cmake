# Install rules and the Debian packages. Included from the root CMakeLists.txt
# once the quill_rig target exists. Every destination is relative to the
# install prefix, so --prefix, DESTDIR and CPack all work.
#
# Two components: "program", what cmake --install puts under the prefix, and
# "debug", the program's debug information, which only its package installs.

include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

# bash-completion's pkg-config value is an absolute /usr path, which breaks
# every other prefix; the relative default is searched by bash-completion
# through XDG_DATA_DIRS for both /usr and /usr/local.
set(QUILL_RIG_BASH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
    CACHE STRING "Where the bash completion goes, relative to the install prefix")
set(QUILL_RIG_PACKAGE_MAINTAINER "quill_rig developers <quill-rig@example.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
# CPack would name the building machine's architecture; a cross build packs
# for its target.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH -t${CMAKE_LIBRARY_ARCHITECTURE}
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

# Debian package names allow no underscore; the command keeps its name.
set(QUILL_RIG_PACKAGE_NAME quill-rig)
set(QUILL_RIG_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${QUILL_RIG_PACKAGE_NAME})

# The changelog's latest entry gives the release its version and date. The
# date is what every packaged file is stamped with, so that the packages
# come out the same wherever and whenever they are built, from a git
# checkout or from an exported tree.
file(STRINGS doc/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^${QUILL_RIG_PACKAGE_NAME} \\(([^)]+)\\) ")
  message(FATAL_ERROR "doc/changelog does not start with an entry of ${QUILL_RIG_PACKAGE_NAME}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "doc/changelog's latest entry is ${CMAKE_MATCH_1}, the project ${PROJECT_VERSION}")
endif()
file(STRINGS doc/changelog changelog_trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" changelog_date "${changelog_trailer}")
execute_process(COMMAND date -u -d "${changelog_date}" +%s
                OUTPUT_VARIABLE QUILL_RIG_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0 OR NOT QUILL_RIG_RELEASE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "doc/changelog: cannot read the date of the latest entry: '${changelog_date}'")
endif()

install(TARGETS quill_rig RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants documentation gzip -9 compressed; -n keeps name and time stamp
# out so packages reproduce.
find_program(QUILL_RIG_GZIP gzip REQUIRED)
function(quill_rig_gzip file)
  add_custom_command(
    OUTPUT ${file}.gz
    COMMAND ${QUILL_RIG_GZIP} -9n -c ${file} > ${file}.gz
    DEPENDS ${file}
    VERBATIM)
endfunction()

# The manual page carries the project version.
set(QUILL_RIG_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/doc/quill_rig.1)
configure_file(doc/quill_rig.1 ${QUILL_RIG_MAN_PAGE} @ONLY)
quill_rig_gzip(${QUILL_RIG_MAN_PAGE})
# A package whose version has no Debian revision is native: its changelog is
# changelog.gz.
set(QUILL_RIG_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog)
configure_file(doc/changelog ${QUILL_RIG_CHANGELOG} COPYONLY)
quill_rig_gzip(${QUILL_RIG_CHANGELOG})
add_custom_target(quill_rig_docs ALL DEPENDS ${QUILL_RIG_MAN_PAGE}.gz ${QUILL_RIG_CHANGELOG}.gz)
install(FILES ${QUILL_RIG_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES completions/quill_rig.bash DESTINATION ${QUILL_RIG_BASH_COMPLETION_DIR}
        RENAME quill_rig)
# Debian's zsh searches vendor-completions under /usr and site-functions
# under /usr/local; other prefixes (~/.local) follow the site convention. The
# prefix is known only when installing (cmake --install --prefix), so the
# choice is made then.
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/*$\")
    set(quill_rig_zsh_dir vendor-completions)
  else()
    set(quill_rig_zsh_dir site-functions)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${quill_rig_zsh_dir}\"
       TYPE FILE FILES \"${PROJECT_SOURCE_DIR}/completions/_quill_rig\")")
install(FILES completions/quill_rig.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# Debian looks for the copyright file and the changelog under the package's
# name, not the project's (CMAKE_INSTALL_DOCDIR would say quill_rig).
install(FILES doc/copyright ${QUILL_RIG_CHANGELOG}.gz DESTINATION ${QUILL_RIG_DOC_DIR})
# Only the package needs lintian's override.
install(FILES doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${QUILL_RIG_PACKAGE_NAME} EXCLUDE_FROM_ALL)

# The program's debug information, by build ID, for the debug package only:
# the program in the build tree and under cmake --install keeps its own.
install(CODE "
  set(PROGRAM \"$<TARGET_FILE:quill_rig>\")
  set(WORK_DIR \"${CMAKE_CURRENT_BINARY_DIR}/debug\")
  set(READELF \"${CMAKE_READELF}\")
  set(OBJCOPY \"${CMAKE_OBJCOPY}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/split_debug.cmake\")"
  COMPONENT debug EXCLUDE_FROM_ALL)
# A package of its own, so it carries its own copy of both.
install(FILES doc/copyright ${QUILL_RIG_CHANGELOG}.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QUILL_RIG_PACKAGE_NAME}-dbgsym
        COMPONENT debug EXCLUDE_FROM_ALL)

# Built-Using: the source packages of the archives the static binary links,
# asked of the compiler in use (a cross build links the cross packages').
function(quill_rig_built_using out)
  find_program(QUILL_RIG_DPKG_QUERY dpkg-query)
  if(NOT QUILL_RIG_DPKG_QUERY)
    message(WARNING "dpkg-query not found: the package will not say what the static binary contains")
    return()
  endif()
  execute_process(COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/built_using.sh ${CMAKE_CXX_COMPILER}
                          libc.a libstdc++.a libgcc.a libgcc_eh.a ${QUILL_RIG_BACKTRACE_LIB}
                  OUTPUT_VARIABLE sources OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot name the source packages of the static binary's libraries")
  endif()
  set(${out} "${sources}" PARENT_SCOPE)
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VENDOR "quill_rig developers")
set(CPACK_PACKAGE_CONTACT "${QUILL_RIG_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
configure_file(cmake/cpack_project_config.cmake.in cpack_project_config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack_project_config.cmake)
# The packaged program is stripped; its debug information is the debug
# package's.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program debug)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEBUG_DEPENDS program)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILL_RIG_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A dynamically linked build gets its libraries listed; the static one has
# none to list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${QUILL_RIG_PACKAGE_NAME})
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
string(CONCAT CPACK_DEBIAN_PROGRAM_DESCRIPTION
  "${PROJECT_DESCRIPTION}\n"
  "quill_rig is the command that benchmark runs are started with. Its bench\n"
  "command announces a run by writing one coloured log event to standard\n"
  "output; help, -h and --help print usage and help text, and a mistyped\n"
  "command or option gets an error with a suggestion.\n"
  "The program is linked statically, so that its own start-up adds as\n"
  "little as possible to what a benchmark measures.")
set(QUILL_RIG_BUILT_USING "")
if(QUILL_RIG_STATIC)
  quill_rig_built_using(QUILL_RIG_BUILT_USING)
endif()
if(QUILL_RIG_BUILT_USING)
  # CPack 3.25 has no Built-Using field but writes Source as given, so the
  # field follows it on a line of its own.
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SOURCE
      "${QUILL_RIG_PACKAGE_NAME}\nBuilt-Using: ${QUILL_RIG_BUILT_USING}")
endif()

set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME ${QUILL_RIG_PACKAGE_NAME}-dbgsym)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
string(CONCAT CPACK_DEBIAN_DEBUG_DESCRIPTION
  "debug symbols for ${QUILL_RIG_PACKAGE_NAME}\n"
  "The debug information of quill_rig, which its stack traces find by build\n"
  "ID to show function names, files and lines.")
include(CPack)

if(BUILD_TESTING)
  add_subdirectory(tests/packaging)
endif()
