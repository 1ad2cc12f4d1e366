# Installs the debug information of a linked program as
# lib/debug/.build-id/<first two hex digits>/<the rest>.debug below the
# install prefix, where debuggers and stack traces look it up by the
# program's build ID. Run by the install step of the debug component, with
# PROGRAM, WORK_DIR, READELF and OBJCOPY set.

execute_process(COMMAND env LC_ALL=C ${READELF} -n ${PROGRAM}
                OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${PROGRAM} has no build ID, so its debug information could not be found")
endif()
set(subdir .build-id/${CMAKE_MATCH_1})
set(name ${CMAKE_MATCH_2}.debug)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug --compress-debug-sections ${PROGRAM} ${WORK_DIR}/${name}
                COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/debug/${subdir} TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES ${WORK_DIR}/${name})
