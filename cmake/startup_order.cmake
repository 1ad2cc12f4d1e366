# Start-up's code in the order it first runs (cmake/startup_order/), where
# start-up can be traced natively: amd64 builds on amd64. Cross builds keep
# the linker's own layout.
#
#   cmake --build --preset release --target startup_order
#
# traces every start-up path of the program one instruction at a time and
# rewrites the order; the next build links by it. The startup_order test fails
# when the order is stale for a build like the one it was made from.
function(quill_rig_startup_order target)
  if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    return()
  endif()
  # One order for each compiler and C library, whose code it records; every
  # build with them links by it. A new one is picked up when it is made.
  execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE libc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE " " "-" libc "${libc}")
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
  endif()

  # The same verdict where the C library picks other string functions: on
  # qemu's processors without AVX2, and without AVX-512.
  set(cpus Nehalem Haswell)
  set(tests startup_order.every_section_start_up_runs_is_ordered)
  foreach(cpu IN LISTS cpus)
    list(APPEND tests startup_order.the_same_on_${cpu})
  endforeach()
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_FOUND)
    message(STATUS "startup_order: python3 not found, the order can be neither made nor checked")
    if(BUILD_TESTING)
      foreach(test IN LISTS tests)
        add_test(NAME ${test} COMMAND sh -c
                 "echo 'python3 not found: it makes and checks the order'; [ -z \"$QUILL_RIG_TOOLS_REQUIRED\" ] || exit 1; exit 77")
        set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77 LABELS startup)
      endforeach()
    endif()
    return()
  endif()
  add_executable(quill_rig_startup_trace ${PROJECT_SOURCE_DIR}/tools/startup_trace.cc)
  if(NOT BUILD_TESTING)
    set_target_properties(quill_rig_startup_trace PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  # What the order depends on besides the sources: a build of another kind
  # runs other code.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  string(STRIP "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}}" flags)
  set(build_kind "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}, ${CMAKE_BUILD_TYPE}: ${flags}")
  set(script ${PROJECT_SOURCE_DIR}/tools/startup_order.py)
  set(args $<TARGET_FILE:${target}> ${map} $<TARGET_FILE:quill_rig_startup_trace> ${order}
           "--build-kind=${build_kind}")
  add_custom_target(startup_order
    COMMAND ${Python3_EXECUTABLE} ${script} write ${args}
    DEPENDS ${target} quill_rig_startup_trace
    COMMENT "Tracing start-up for ${order}"
    VERBATIM)
  if(BUILD_TESTING)
    add_test(NAME startup_order.every_section_start_up_runs_is_ordered
             COMMAND ${Python3_EXECUTABLE} ${script} check ${args})
    set_tests_properties(startup_order.every_section_start_up_runs_is_ordered PROPERTIES
                         SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS startup)
    foreach(cpu IN LISTS cpus)
      add_test(NAME startup_order.the_same_on_${cpu}
               COMMAND ${Python3_EXECUTABLE} ${script} check ${args}
                       "--emulator=qemu-x86_64-static -cpu ${cpu}")
      set_tests_properties(startup_order.the_same_on_${cpu} PROPERTIES
                           SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS startup)
    endforeach()
  endif()
endfunction()
