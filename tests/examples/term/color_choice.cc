/*
 * Checks that an error report whose colour choice is never gives a false colour decision.
 */
#include "term/color_choice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "term/report_and_exit.h"

namespace quill_rig::term {
namespace {

TEST(header_example, term_color_choice) {
  const Report report{Report::Kind::error, {}, ColorChoice::never};
  // @EXAMPLE@
  EXPECT_FALSE(color);
}

}  // namespace
}  // namespace quill_rig::term
