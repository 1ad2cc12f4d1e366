/*
 * Checks how a command tree is completed, entered, named and searched, without running the parser.
 * The tests build fresh trees, so completion in one cannot leak into another. They complete the
 * root before looking anything up, because the `help` subcommand is absent until then.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

#include "support/small_tree.h"

namespace quill_rig::cli {
namespace {

using testing::small_tree;

TEST(command, completion_adds_the_help_flag_and_the_help_subcommand) {
  Command root = small_tree();
  root.complete();
  root.complete();  // a second time changes nothing

  // The size checks are ASSERTs because the indexing after them would run out of range on a
  // shorter list.
  ASSERT_EQ(root.flags().size(), 1u);  // no version flag
  EXPECT_EQ(root.flags()[0].short_name, 'h');
  EXPECT_EQ(root.flags()[0].long_name, "help");

  ASSERT_EQ(root.subcommands().size(), 2u);
  const Command& bench = root.subcommands()[0];
  const Command& help = root.subcommands()[1];
  EXPECT_EQ(bench.name(), "bench");
  EXPECT_EQ(bench.display_order(), 0);
  EXPECT_TRUE(bench.flags().empty()) << "completed only when entered";

  EXPECT_EQ(help.name(), "help");
  EXPECT_TRUE(help.is_help_command());
  // The help text sorts rows by this order first, so 999 puts `help` after `bench`, which has 0.
  EXPECT_EQ(help.display_order(), kNoDisplayOrder);
  ASSERT_EQ(help.positionals().size(), 1u);
  EXPECT_EQ(help.positionals()[0].rendering(), "[COMMAND]...");
}

TEST(command, entering_completes_and_names_a_subcommand) {
  Command root = small_tree();
  root.complete();
  Command& bench = root.enter(*root.find_subcommand("bench"));
  EXPECT_EQ(bench.flags().size(), 1u);
  EXPECT_TRUE(bench.subcommands().empty()) << "no help subcommand without subcommands";

  Command& help = root.enter(*root.find_subcommand("help"));
  EXPECT_TRUE(help.flags().empty());
  EXPECT_TRUE(help.subcommands().empty());
}

TEST(command, display_names_follow_the_invocation_name) {
  struct Case {
    std::optional<std::string_view> invocation;
    std::string_view root, bench;
  };
  const Case cases[] = {
      {"quill_rig", "quill_rig", "quill_rig bench"},
      {"qr", "qr", "qr bench"},
      {"h\xC3\xA9", "h\xC3\xA9", "h\xC3\xA9 bench"},
      {std::nullopt, "quill_rig", "bench"},  // the root falls back to its name, bench does not
  };
  for (const Case& c : cases) {
    Command root = small_tree();
    root.complete();
    // The name has to be set before `enter`, which builds the subcommand's path from the root's:
    // "qr" becomes "qr bench".
    root.set_invocation_name(c.invocation);
    EXPECT_EQ(root.display_name(), c.root);
    EXPECT_EQ(root.enter(*root.find_subcommand("bench")).display_name(), c.bench);
  }
}

TEST(command, subcommand_words_match_byte_for_byte) {
  Command root = small_tree();
  root.complete();
  EXPECT_NE(root.find_subcommand("bench"), nullptr);
  // Covers a difference in case, a prefix, a trailing space, a longer word and the empty word.
  for (std::string_view word : {"Bench", "benc", "bench ", "benchx", "", "BENCH"}) {
    EXPECT_EQ(root.find_subcommand(word), nullptr) << word;
  }
}

TEST(command, help_hint_names_the_help_option_the_command_has) {
  Command root = small_tree();
  root.complete();
  EXPECT_EQ(root.help_hint(), "--help");
  EXPECT_EQ(root.enter(*root.find_subcommand("bench")).help_hint(), "--help");
  // `help` has neither the flag nor subcommands, so there is no option to name.
  EXPECT_EQ(root.enter(*root.find_subcommand("help")).help_hint(), std::nullopt);

  Command no_flag("x");
  // The subcommand is needed here: without one, completion would add no `help` and the hint would
  // be empty.
  no_flag.disable_help_flag().subcommand(Command("y"));
  no_flag.complete();
  EXPECT_EQ(no_flag.help_hint(), "help");
}

}  // namespace
}  // namespace quill_rig::cli
