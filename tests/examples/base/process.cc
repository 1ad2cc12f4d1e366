#include "base/process.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string_view>

namespace quill_rig {
namespace {

int run(std::span<char* const> argv) {
  return static_cast<int>(argv.size());
}

// Not the program's entry: a function of this namespace.
// @EXAMPLE@

TEST(header_example, base_process) {
  char path[] = "quill_rig";
  char* argv[] = {path, nullptr};
  EXPECT_EQ(main(1, argv), 1);
  EXPECT_EQ(std::string_view(current_thread_name()), "main");
}

}  // namespace
}  // namespace quill_rig
