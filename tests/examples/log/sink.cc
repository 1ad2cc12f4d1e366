#include "log/sink.h"

#include <gtest/gtest.h>

namespace quill_rig::log {
namespace {

// No sink is installed in this program: the threshold admits nothing.
TEST(header_example, log_sink) {
  testing::internal::CaptureStdout();
  // @EXAMPLE@
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace quill_rig::log
