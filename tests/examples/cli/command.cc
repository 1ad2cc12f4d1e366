/*
 * Checks that the root command holds one subcommand, named bench.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

namespace quill_rig::cli {
namespace {

TEST(header_example, cli_command) {
  // @EXAMPLE@
  ASSERT_EQ(root.subcommands().size(), 1u);
  // The assertion above guards this index.
  EXPECT_EQ(root.subcommands()[0].name(), "bench");
}

}  // namespace
}  // namespace quill_rig::cli
