// Checks for the fuzz targets: a failed check prints what failed and aborts,
// which libFuzzer reports as a crash and saves the input for.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace quill_rig::fuzz {

[[noreturn]] inline void check_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace quill_rig::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::quill_rig::fuzz::check_failed(#condition, __FILE__, __LINE__))
