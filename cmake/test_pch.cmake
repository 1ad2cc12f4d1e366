# GoogleTest's header, precompiled once for every test program: parsing it is
# most of what compiling a test file costs. The test programs share this one
# header (quill_rig_test_pch below, REUSE_FROM), so all of them must be
# compiled with the same flags; what differs between them is definitions,
# which neither compiler holds against a header that does not use them.
# CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without it.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quill_rig_test_pch.cc
     CONTENT "// The owner of the test programs' precompiled header; nothing of its own.\n")
add_library(quill_rig_test_pch OBJECT ${CMAKE_BINARY_DIR}/quill_rig_test_pch.cc)
target_link_libraries(quill_rig_test_pch PRIVATE GTest::gtest)
target_precompile_headers(quill_rig_test_pch PRIVATE <gtest/gtest.h>)

# The test program NAME compiles with the shared header.
function(quill_rig_use_test_pch name)
  target_precompile_headers(${name} REUSE_FROM quill_rig_test_pch)
endfunction()
