# Start-up's code in the order it first runs (cmake/startup_order/), where
# start-up can be traced natively: amd64 builds on amd64. Cross builds keep
# the linker's own layout.
#
#   cmake --build --preset release --target startup_order
#
# traces every start-up path of the program one instruction at a time and
# rewrites this system's order; the next build links by it.
#
#   bash tools/regenerate_startup_orders.sh
#
# makes every committed order anew, each in the release it was made in. The
# startup_order tests fail when the order is stale for a build like the one
# it was made from.
function(quill_rig_startup_order target)
  if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    return()
  endif()
  # One order for each compiler and C library, whose code it records; every
  # build with them links by it. A new one is picked up when it is made.
  execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE libc_version
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE " " "-" libc "${libc_version}")
  set(orders ${PROJECT_SOURCE_DIR}/cmake/startup_order)
  set(order ${orders}/${CMAKE_CXX_COMPILER_ID}-${CMAKE_CXX_COMPILER_VERSION}-${libc}.ld)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${orders})
  set(map $<TARGET_FILE:${target}>.map)
  target_link_options(${target} PRIVATE "-Wl,-Map=${map}")
  if(EXISTS ${order})
    # After cold_code.ld, whose rules then come first: the trace's code stays
    # in its own section.
    target_link_options(${target} PRIVATE "-Wl,-T,${order}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  else()
    # A compiler or C library that no committed order fits (an update,
    # another release, clang) links in the linker's own layout: say so, since
    # start-up then costs more page faults and memory.
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${order})
    message(NOTICE "startup_order: no start-up order is committed for "
            "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} and ${libc_version} "
            "(${shown}): ${target} links without one, and its start-up costs more page faults "
            "and memory. To make one here: "
            "cmake --preset release && cmake --build --preset release --target startup_order")
  endif()

  # What the order depends on besides the sources: a build of another kind
  # runs other code.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  string(STRIP "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}}" flags)
  set(build_kind "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}, ${CMAKE_BUILD_TYPE}: ${flags}")

  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_executable(quill_rig_startup_trace ${PROJECT_SOURCE_DIR}/tools/startup_trace.cc)
    if(NOT BUILD_TESTING)
      set_target_properties(quill_rig_startup_trace PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    set(script ${PROJECT_SOURCE_DIR}/tools/startup_order.py)
    set(args $<TARGET_FILE:${target}> ${map} $<TARGET_FILE:quill_rig_startup_trace> ${order}
             "--build-kind=${build_kind}")
    add_custom_target(startup_order
      COMMAND ${Python3_EXECUTABLE} ${script} write ${args}
      DEPENDS ${target} quill_rig_startup_trace
      COMMENT "Tracing start-up for ${order}"
      VERBATIM)
  else()
    message(STATUS "startup_order: python3 not found, the order can be neither made nor checked")
  endif()

  # The tests hold the order to the kind of build it was made from: a build
  # of another kind links by it too, but runs other code, and has no such
  # tests.
  set(made_from "")
  if(EXISTS ${order})
    file(STRINGS ${order} made_from REGEX "^   Made from: ")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${order})
  endif()
  if(NOT BUILD_TESTING OR NOT made_from STREQUAL "   Made from: ${build_kind}, ${libc_version} */")
    return()
  endif()
  # Native, and with the same verdict where the C library picks other string
  # functions: on qemu's processors without AVX2, and without AVX-512.
  set(tests "startup_order.every_section_start_up_runs_is_ordered|")
  foreach(cpu Nehalem Haswell)
    list(APPEND tests "startup_order.the_same_on_${cpu}|--qemu-cpu=${cpu}")
  endforeach()
  foreach(entry IN LISTS tests)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 test)
    list(GET entry 1 emulator)
    if(Python3_FOUND)
      add_test(NAME ${test} COMMAND ${Python3_EXECUTABLE} ${script} check ${args} ${emulator})
    else()
      add_test(NAME ${test} COMMAND sh -c
               "echo 'python3 not found: it makes and checks the order'; [ -z \"$QUILL_RIG_TOOLS_REQUIRED\" ] || exit 1; exit 77")
    endif()
    set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS startup)
  endforeach()
endfunction()
