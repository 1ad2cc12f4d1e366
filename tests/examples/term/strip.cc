#include "term/strip.h"

#include <gtest/gtest.h>

namespace quill_rig::term {
namespace {

TEST(header_example, term_strip) {
  // @EXAMPLE@
  EXPECT_EQ(plain, "error: bad");
}

}  // namespace
}  // namespace quill_rig::term
