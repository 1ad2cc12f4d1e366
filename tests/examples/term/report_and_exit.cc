/*
 * Checks the bytes of an error report: the pushed pieces join in order, with no escape sequences.
 */
#include "term/report_and_exit.h"

#include <gtest/gtest.h>

namespace quill_rig::term {
namespace {

TEST(header_example, term_report_and_exit) {
  Report report{Report::Kind::error, {}};
  report.text.push(Style::error, "error:").push(" bad\n");
  // @EXAMPLE@
  EXPECT_EQ(bytes, "error: bad\n");
}

}  // namespace
}  // namespace quill_rig::term
