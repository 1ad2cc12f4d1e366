/*
 * Captures standard output and expects exactly `text` in it.
 */
#include "base/std_stream.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quill_rig {
namespace {

TEST(header_example, base_std_stream) {
  const std::string_view text = "one piece\n";
  testing::internal::CaptureStdout();
  {
    // @EXAMPLE@
    EXPECT_TRUE(r.ok());
  }
  // Reading the capture also ends it, so this comes after the block.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
}

}  // namespace
}  // namespace quill_rig
