# Copies the debug information of a linked program to
# DIR/.build-id/<first two hex digits>/<the rest>.debug, where debuggers and
# stack traces look it up by the program's build ID once installed below
# /usr/lib/debug.
# Usage: cmake -DPROGRAM=FILE -DDIR=DIR -DREADELF=TOOL -DOBJCOPY=TOOL -P split_debug.cmake

execute_process(COMMAND env LC_ALL=C ${READELF} -n ${PROGRAM}
                OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${PROGRAM} has no build ID, so its debug information could not be found")
endif()
set(debug_file ${DIR}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)

file(REMOVE_RECURSE ${DIR})
get_filename_component(debug_dir ${debug_file} DIRECTORY)
file(MAKE_DIRECTORY ${debug_dir})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug --compress-debug-sections ${PROGRAM} ${debug_file}
                COMMAND_ERROR_IS_FATAL ANY)
