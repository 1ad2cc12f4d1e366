# GoogleTest's header, precompiled once for every test program: parsing it is
# most of what compiling a test file costs. The test programs share this one
# header (quill_rig_test_pch below, REUSE_FROM), so all of them must be
# compiled with the same flags; what differs between them is definitions,
# which neither compiler holds against a header that does not use them.
# CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without it.
#
# g++ loses track, in a precompiled header, of which code is the system's: a
# warning that its optimiser raises inside the standard library (g++ 14's
# -Warray-bounds in std::string's copy, at -O2) then counts as the tests' own
# and fails a -Werror build. So g++ uses the header only where it does not
# optimise; clang everywhere.
block(PROPAGATE quill_rig_test_pch)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  set(flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}} ")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND flags MATCHES " -O([1-9sgz]|fast)? ")
    set(quill_rig_test_pch OFF)
  else()
    set(quill_rig_test_pch ON)
  endif()
endblock()
if(quill_rig_test_pch)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quill_rig_test_pch.cc
       CONTENT "// The owner of the test programs' precompiled header; nothing of its own.\n")
  add_library(quill_rig_test_pch OBJECT ${CMAKE_BINARY_DIR}/quill_rig_test_pch.cc)
  target_link_libraries(quill_rig_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(quill_rig_test_pch PRIVATE <gtest/gtest.h>)
endif()

# The test program NAME compiles with the shared header, where there is one.
function(quill_rig_use_test_pch name)
  if(quill_rig_test_pch)
    target_precompile_headers(${name} REUSE_FROM quill_rig_test_pch)
  endif()
endfunction()
