# Start-up's code in the order it first runs, made by the build where
# start-up can be traced natively: amd64 builds on amd64. The same objects
# are linked twice: quill_rig_unordered, whose start-up paths
# tools/startup_order.py traces (tools/startup_trace.cc), then the program by
# the order found (startup_order.ld in the build directory), so that every
# toolchain and every change to the code gets its own and nothing committed
# goes stale. Cross builds keep the linker's own layout; where the trace
# cannot run (no python3, ptrace denied) the program keeps it too, and the
# build says why.
option(QUILL_RIG_STARTUP_ORDER_EMULATED
       "Test that traces on qemu-user's Nehalem and Haswell make the same start-up order" OFF)

function(quill_rig_startup_order target)
  if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    return()
  endif()
  set(order ${CMAKE_BINARY_DIR}/startup_order.ld)
  set(script ${PROJECT_SOURCE_DIR}/tools/startup_order.py)
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_FOUND)
    set(why "python3 not found: it makes the start-up order")
    message(NOTICE "startup_order: ${target} links without a start-up order, so its start-up "
            "costs more page faults and memory: ${why}")
    if(BUILD_TESTING)
      add_test(NAME startup_order.every_section_start_up_runs_is_ordered
               COMMAND sh -c "echo '${why}'; [ -z \"$QUILL_RIG_TOOLS_REQUIRED\" ] || exit 1; exit 77")
      set_tests_properties(startup_order.every_section_start_up_runs_is_ordered PROPERTIES
                           SKIP_RETURN_CODE 77 LABELS startup)
    endif()
    return()
  endif()

  quill_rig_add_program(quill_rig_unordered)
  quill_rig_link_compact(quill_rig_unordered)
  set_target_properties(quill_rig_unordered PROPERTIES EXCLUDE_FROM_ALL ON)
  target_link_options(quill_rig_unordered PRIVATE
                      "-Wl,-Map=$<TARGET_FILE:quill_rig_unordered>.map")
  add_executable(quill_rig_startup_trace ${PROJECT_SOURCE_DIR}/tools/startup_trace.cc)
  set(tools --readelf=${CMAKE_READELF} --objdump=${CMAKE_OBJDUMP})
  add_custom_command(OUTPUT ${order}
    COMMAND ${Python3_EXECUTABLE} ${script} write $<TARGET_FILE:quill_rig_unordered>
            $<TARGET_FILE:quill_rig_unordered>.map $<TARGET_FILE:quill_rig_startup_trace>
            ${order} ${tools}
    DEPENDS quill_rig_unordered quill_rig_startup_trace ${script}
    COMMENT "Tracing start-up for the order of ${target}"
    VERBATIM)
  add_custom_target(quill_rig_startup_order DEPENDS ${order})
  add_dependencies(${target} quill_rig_startup_order)
  # After cold_code.ld, whose rules then come first: the trace's code stays
  # in its own section.
  target_link_options(${target} PRIVATE "-Wl,-T,${order}" "-Wl,-Map=$<TARGET_FILE:${target}>.map")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})

  if(NOT BUILD_TESTING)
    return()
  endif()
  # The program as linked runs only ordered code at start-up; and, where
  # asked (the arch preset), a trace on qemu's processors without AVX2 and
  # without AVX-512, whose C library picks other string functions, makes
  # the same order.
  set(tests "startup_order.every_section_start_up_runs_is_ordered|check|${target}|")
  if(QUILL_RIG_STARTUP_ORDER_EMULATED)
    foreach(cpu Nehalem Haswell)
      list(APPEND tests "startup_order.the_same_on_${cpu}|same|quill_rig_unordered|--qemu-cpu=${cpu}")
    endforeach()
  endif()
  add_executable(quill_rig_startup_trace_probe ${PROJECT_SOURCE_DIR}/tools/startup_trace_probe.c)
  target_link_options(quill_rig_startup_trace_probe PRIVATE -static)
  add_test(NAME startup_order.the_tracer_lets_children_go_and_ends_a_program_that_never_exits
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/startup_trace_test.sh
                   $<TARGET_FILE:quill_rig_startup_trace> ${CMAKE_NM}
                   $<TARGET_FILE:quill_rig_startup_trace_probe>)
  set(test_script ${PROJECT_SOURCE_DIR}/tools/startup_order_test.sh)
  add_test(NAME startup_order.where_ptrace_is_denied_the_program_links_by_no_order
           COMMAND bash ${test_script} denied $<TARGET_FILE:quill_rig_startup_trace_probe>
                   ${Python3_EXECUTABLE} $<TARGET_FILE:quill_rig_unordered>
                   $<TARGET_FILE:quill_rig_startup_trace> ${CMAKE_C_COMPILER})
  add_test(NAME startup_order.the_check_names_what_the_order_leaves_out
           COMMAND bash ${test_script} left_out ${Python3_EXECUTABLE} $<TARGET_FILE:${target}>
                   $<TARGET_FILE:quill_rig_startup_trace> ${order})
  # Each test says what it found on success alone: a script that stopped
  # doing its work would pass on its status.
  set_tests_properties(startup_order.the_tracer_lets_children_go_and_ends_a_program_that_never_exits
                       startup_order.where_ptrace_is_denied_the_program_links_by_no_order
                       startup_order.the_check_names_what_the_order_leaves_out
                       PROPERTIES SKIP_RETURN_CODE 77 LABELS startup
                       PASS_REGULAR_EXPRESSION "^startup_(trace|order): ")
  foreach(entry IN LISTS tests)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 test)
    list(GET entry 1 action)
    list(GET entry 2 program)
    list(GET entry 3 cpu)
    add_test(NAME ${test}
             COMMAND ${Python3_EXECUTABLE} ${script} ${action} $<TARGET_FILE:${program}>
                     $<TARGET_FILE:${program}>.map $<TARGET_FILE:quill_rig_startup_trace>
                     ${order} ${tools} ${cpu})
    set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS startup
                         PASS_REGULAR_EXPRESSION "^startup_order: (start-up ran|a trace on)")
  endforeach()
endfunction()
