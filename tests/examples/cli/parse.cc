#include "cli/parse.h"

#include <gtest/gtest.h>

#include <string_view>
#include <variant>
#include <vector>

#include "cli/help.h"
#include "term/report_and_exit.h"

namespace quill_rig::cli {
namespace {

// Words that ask for no help: a help request would end the test's process.
TEST(header_example, cli_parse) {
  Command root("quill_rig");
  root.subcommand(Command("bench"));
  const std::vector<std::string_view> args = {"quill_rig", "bench"};
  // @EXAMPLE@
  ASSERT_TRUE(std::holds_alternative<ParseResult>(outcome));
  EXPECT_EQ(std::get<ParseResult>(outcome).subcommand_name(), "bench");
}

}  // namespace
}  // namespace quill_rig::cli
