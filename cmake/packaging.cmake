# Install rules. Included from the root CMakeLists.txt once the quill_rig
# target exists. Every destination is relative to the install prefix, so
# --prefix and DESTDIR work; debian/ packages what they install.

include(GNUInstallDirs)

# bash-completion's pkg-config value is an absolute /usr path, which breaks
# every other prefix; the relative default is searched by bash-completion
# through XDG_DATA_DIRS for both /usr and /usr/local.
set(QUILL_RIG_BASH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
    CACHE STRING "Where the bash completion goes, relative to the install prefix")
# Debian's package has a copyright file instead of the licence.
option(QUILL_RIG_INSTALL_LICENSE "Install the licence beside the documentation" ON)

# Each install is recorded by destination, and the uninstall script removes
# it (cmake/install_record.cmake says why): the record needs every directory
# that the rules below install to, and the install fails if one is missing.
set(quill_rig_install_dirs ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1
    ${QUILL_RIG_BASH_COMPLETION_DIR} ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
    "${CMAKE_INSTALL_DATADIR}/zsh/\${quill_rig_zsh_dir}")
if(QUILL_RIG_INSTALL_LICENSE)
  list(APPEND quill_rig_install_dirs ${CMAKE_INSTALL_DATADIR}/doc/quill-rig)
endif()
set(quill_rig_records ${PROJECT_BINARY_DIR}/install_records)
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
  set(QUILL_RIG_RECORDS \"${quill_rig_records}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/install_record.cmake\")
  quill_rig_install_begin(\"${quill_rig_install_dirs}\")")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/uninstall.cmake @ONLY CONTENT [=[
# Removes an install from this build tree: cmake -P uninstall.cmake [PREFIX]
# (PREFIX defaults to @CMAKE_INSTALL_PREFIX@; DESTDIR is honoured).
set(QUILL_RIG_RECORDS "@quill_rig_records@")
include("@PROJECT_SOURCE_DIR@/cmake/install_record.cmake")
if(CMAKE_ARGC GREATER 3)
  quill_rig_uninstall("${CMAKE_ARGV3}")
else()
  quill_rig_uninstall("@CMAKE_INSTALL_PREFIX@")
endif()
]=])

install(TARGETS quill_rig RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page is installed gzip -9 compressed, as Debian's are; -n keeps
# name and time stamp out, so that it reproduces.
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
add_custom_target(quill_rig_docs ALL DEPENDS ${QUILL_RIG_MAN_PAGE}.gz)
install(FILES ${QUILL_RIG_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES completions/quill_rig.bash DESTINATION ${QUILL_RIG_BASH_COMPLETION_DIR}
        RENAME quill_rig)
install(CODE "
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${quill_rig_zsh_dir}\"
       TYPE FILE FILES \"${PROJECT_SOURCE_DIR}/completions/_quill_rig\")")
install(FILES completions/quill_rig.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

if(QUILL_RIG_INSTALL_LICENSE)
  # Under the package's name, where Debian keeps a package's documentation
  # (CMAKE_INSTALL_DOCDIR would say quill_rig).
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quill-rig)
endif()
# Last of the install rules: every file is in place.
install(CODE "quill_rig_install_end()")
if(BUILD_TESTING)
  add_subdirectory(tests/packaging)
endif()
