/*
 * Checks the ANSI form of styled text: bold red label, reset, then unstyled words.
 */
#include "term/style.h"

#include <gtest/gtest.h>

namespace quill_rig::term {
namespace {

TEST(header_example, term_style) {
  // @EXAMPLE@
  EXPECT_EQ(t.ansi(), "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand");
}

}  // namespace
}  // namespace quill_rig::term
