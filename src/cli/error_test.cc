#include "cli/error.h"

#include <gtest/gtest.h>

#include "term/strip.h"

namespace quill_rig::cli {
namespace {

Command completed_root() {
  Command root("quill_rig");
  root.subcommand(Command("bench"));
  root.complete();
  return root;
}

TEST(error_message, an_argument_tip_after_subcommand_tips_takes_no_blank_line) {
  // No situation raises both; the layout still has a rule for it.
  const Command root = completed_root();
  CliError error = unrecognized_subcommand(root, "e", {"bench", "help"});
  error.suggested_argument = "--help";
  EXPECT_EQ(term::strip(message(error).ansi()),
            "error: unrecognized subcommand 'e'\n"
            "\n"
            "  tip: some similar subcommands exist: 'bench', 'help'\n"
            "  tip: a similar argument exists: '--help'\n"
            "  tip: to pass 'e' as a value, use 'quill_rig -- e'\n"
            "\n"
            "Usage: quill_rig [COMMAND]\n"
            "\n"
            "For more information, try '--help'.\n");
}

TEST(error_message, without_a_help_hint_ends_after_the_usage_line) {
  const Command root = completed_root();
  CliError error = unexpected_argument(root, "-x");
  error.help_hint.reset();
  EXPECT_EQ(message(error).ansi(),
            "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33m-x\x1b[0m' found\n"
            "\n"
            "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n");
}

TEST(error_message, a_command_without_the_help_flag_hints_at_the_help_subcommand) {
  Command root("x");
  root.disable_help_flag().subcommand(Command("y"));
  root.complete();
  EXPECT_EQ(term::strip(message(unrecognized_subcommand(root, "z")).ansi()),
            "error: unrecognized subcommand 'z'\n"
            "\n"
            "Usage: x [COMMAND]\n"
            "\n"
            "For more information, try 'help'.\n");
}

}  // namespace
}  // namespace quill_rig::cli
