/*
 * Checks the parser by running argument lists against the small command tree and comparing the
 * whole outcome: the chosen subcommand, the command whose help was asked for, or the complete
 * error record. Most tests are tables whose rows pass through parse_args, or through parse_words
 * when the program path does not matter, and each such call builds a tree of its own. The tests on
 * ownership, repeated parsing and the help walk call parse directly, because they depend on how
 * long the tree lives or what state it is left in. Expected error records come from shared helper
 * functions, so a row spells out only what differs.
 */
#include "cli/parse.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "support/error_records.h"
#include "support/small_tree.h"

namespace quill_rig::cli {

// Shows a record field by field when a comparison fails.
void PrintTo(const CliError& e, std::ostream* os) {
  *os << "{kind " << static_cast<int>(e.kind) << ", argument '" << e.argument << "', subcommand '"
      << e.subcommand << "', value '" << e.value << "', suggested [";
  // Each name is followed by a semicolon, so {"bench", "help"} prints as [bench;help;], and a list
  // holding one empty name prints as [;] where an empty list prints as [].
  for (const std::string& s : e.suggested_subcommands)
    *os << s << ";";
  *os << "], argument " << e.suggested_argument.value_or("-") << ", " << e.tips.size()
      << " tips, usage '" << e.usage.command_name << "'";
  for (const std::string& p : e.usage.placeholders)
    *os << " " << p;
  *os << " " << e.usage.option.value_or("") << ", hint " << e.help_hint.value_or("-") << "}";
}

namespace {

using Args = std::vector<std::string_view>;
using namespace testing;

// The tree is built anew for each call because parse completes the commands it enters; sharing one
// would let a row see what an earlier row left behind. It is destroyed on return, so callers rely
// on the outcome owning its texts.
ParseOutcome parse_args(const Args& args) {
  Command root = small_tree();
  return parse(root, args);
}

// `words` after the program path quill_rig.
ParseOutcome parse_words(const Args& words) {
  // The program path has to come first: parse skips the first element, so {"bench"} passed on its
  // own would choose no subcommand.
  Args args{"quill_rig"};
  args.insert(args.end(), words.begin(), words.end());
  return parse_args(args);
}

TEST(parse, returns_the_chosen_subcommand) {
  struct Case {
    Args args;
    std::optional<std::string_view> subcommand;
  };
  // A trailing "--" changes nothing, since no word follows it to become a value. An empty program
  // path still fills the first place, and an empty list gives the same result as a program path
  // alone.
  const Case cases[] = {
      {{"quill_rig", "bench"}, "bench"},
      {{"quill_rig", "bench", "--"}, "bench"},
      {{"/opt/tools/qr", "bench"}, "bench"},
      {{"", "bench"}, "bench"},
      {{"quill_rig"}, std::nullopt},
      {{"quill_rig", "--"}, std::nullopt},
      {{"bench"}, std::nullopt},  // the program path is never parsed
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    ParseOutcome outcome = parse_args(c.args);
    // This must precede std::get, which throws on the wrong alternative. The printed index tells
    // what came instead: 1 is a help request, 2 an error.
    ASSERT_TRUE(std::holds_alternative<ParseResult>(outcome)) << outcome.index();
    EXPECT_EQ(std::get<ParseResult>(outcome).subcommand_name(), c.subcommand);
  }
}

TEST(parse, the_outcome_owns_its_texts) {
  // These outlive the block below, in which the tree, the strings and the views are all destroyed
  // before anything is checked.
  ParseOutcome result, help, error;
  {
    Command root = small_tree();
    // The words are std::string objects, not bare literals, because literals live as long as the
    // program and a view kept by an outcome would still read correctly after the block.
    const std::vector<std::string> owned{"./qr", "bench", "help", "--help", "bnch"};
    const Args args(owned.begin(), owned.end());
    // The three parses read "./qr bench", "./qr help bench" and "./qr bnch", one for each kind of
    // outcome, all against the same tree.
    result = parse(root, std::span(args).first(2));
    help = parse(root, Args{args[0], args[2], args[1]});
    error = parse(root, Args{args[0], args[4]});
  }
  EXPECT_EQ(std::get<ParseResult>(result).subcommand_name(), "bench");
  EXPECT_EQ(std::get<HelpRequest>(help).command.display_name(), "qr bench");
  EXPECT_EQ(std::get<CliError>(error),
            similar_subcommand("bnch", {"bench"}, {"qr", {"[COMMAND]"}, std::nullopt}));
}

TEST(parse, a_help_request_names_the_command_whose_help_it_is) {
  struct Case {
    Args args;
    std::string_view name, display_name;
  };
  const Case cases[] = {
      {{"quill_rig", "-h"}, "quill_rig", "quill_rig"},
      {{"quill_rig", "--help"}, "quill_rig", "quill_rig"},
      {{"quill_rig", "help"}, "quill_rig", "quill_rig"},
      {{"quill_rig", "bench", "-h"}, "bench", "quill_rig bench"},
      {{"quill_rig", "bench", "--help"}, "bench", "quill_rig bench"},
      {{"quill_rig", "help", "bench"}, "bench", "quill_rig bench"},
      {{"quill_rig", "help", "help"}, "help", "quill_rig help"},
      {{"/usr/local/bin/qr", "help", "bench"}, "bench", "qr bench"},
      {{"x/..", "help", "bench"}, "bench", "bench"},
      {{"", "-h"}, "quill_rig", "quill_rig"},
      // The first help request ends the parse.
      {{"quill_rig", "-h", "bench"}, "quill_rig", "quill_rig"},
      {{"quill_rig", "-hx"}, "quill_rig", "quill_rig"},
      {{"quill_rig", "--help", "--hlep"}, "quill_rig", "quill_rig"},
      {{"quill_rig", "bench", "-h", "extra"}, "bench", "quill_rig bench"},
      {{"quill_rig", "bench", "-h\xFF"}, "bench", "quill_rig bench"},
  };
  for (const Case& c : cases) {
    ParseOutcome outcome = parse_args(c.args);
    const auto* help = std::get_if<HelpRequest>(&outcome);
    // back() needs a non-empty list, so a row without arguments cannot be added to this table.
    ASSERT_NE(help, nullptr) << c.args.back();
    EXPECT_EQ(help->command.name(), c.name) << c.args.back();
    EXPECT_EQ(help->command.display_name(), c.display_name) << c.args.back();
  }
}

// The parse names the commands it enters afresh each time: a second parse
// of the same tree under another program path shows that one.
TEST(parse, a_tree_parsed_again_names_its_subcommand_after_the_latest_invocation_name) {
  Command root = small_tree();
  // "first" returns in the third turn, so a name kept from either earlier turn would show up as a
  // mismatch.
  for (std::string_view program : {"first", "/bin/second", "first"}) {
    SCOPED_TRACE(program);
    const ParseOutcome error = parse(root, Args{program, "bench", "--x"});
    ASSERT_TRUE(std::holds_alternative<CliError>(error));
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so "first" is kept whole; in
    // "/bin/second" the last slash is at 4 and the name starts at 5.
    const std::string name(program.substr(program.rfind('/') + 1));
    EXPECT_EQ(std::get<CliError>(error).usage.command_name, name + " bench");
    const ParseOutcome help = parse(root, Args{program, "bench", "--help"});
    ASSERT_TRUE(std::holds_alternative<HelpRequest>(help));
    EXPECT_EQ(std::get<HelpRequest>(help).command.display_name(), name + " bench");
  }
}

TEST(parse, the_help_walk_leaves_the_tree_as_it_was) {
  Command root = small_tree();
  const Args args{"quill_rig", "help", "bench"};
  ParseOutcome outcome = parse(root, args);
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(outcome));
  // Entering bench by name would complete it and name it after the program. Reached through help,
  // only the copy in the outcome is, so the tree's own bench still has no flags and its bare name.
  EXPECT_TRUE(root.subcommands()[0].flags().empty());
  EXPECT_EQ(root.subcommands()[0].display_name(), "bench");
}

TEST(parse, every_error_situation) {
  struct Case {
    Args words;  // after the program path quill_rig
    CliError error;
  };
  // Suggestions follow the similarity scores, with 7/10 as the bound to exceed. "e" scores 11/15
  // against bench and 3/4 against help, so both appear, bench first. Case counts: "Bench" still
  // matches four of five letters, 13/15, while "HELP" matches none. "--help" taken as a word
  // scores 8/9 against help.
  const Case cases[] = {
      // An undefined long option; its value is not shown.
      {{"--version"}, unexpected("--version")},
      {{"--foo=bar"}, unexpected("--foo")},
      {{"--=x"}, unexpected("--")},
      {{"bench", "--verbose"}, unexpected("--verbose", kBenchUsage)},
      // An undefined long option similar to --help.
      {{"--hlep"}, similar_option("--hlep")},
      {{"bench", "--hepl=1"}, similar_option("--hepl", marked("quill_rig bench"))},
      // A word at the root similar to subcommands.
      {{"bnch"}, similar_subcommand("bnch", {"bench"})},
      {{"e"}, similar_subcommand("e", {"bench", "help"})},
      {{"Bench"}, similar_subcommand("Bench", {"bench"})},
      {{"HELP"}, unrecognized("HELP")},
      // After "--" as well, where the tip leads to the same error.
      {{"--", "--help"}, similar_subcommand("--help", {"help"})},
      // A word at the root similar to none.
      {{"foo"}, unrecognized("foo")},
      {{""}, unrecognized("")},
      {{"-"}, unrecognized("-")},
      {{"--", "--"}, unrecognized("--")},
      {{"foo", "-h"}, unrecognized("foo")},
      // A subcommand's name after "--".
      {{"--", "bench"}, escaped("bench")},
      {{"--", "help"}, escaped("help")},
      // An undefined short option, or any word under bench.
      {{"-xh"}, unexpected("-x")},
      {{"-V"}, unexpected("-V")},
      {{"bench", "-x"}, unexpected("-x", kBenchUsage)},
      {{"-\xC3\xA9h"}, unexpected("-\xC3\xA9")},
      {{"bench", "help"}, unexpected("help", kBenchUsage)},
      {{"bench", "bench"}, unexpected("bench", kBenchUsage)},
      {{"bench", "bnch"}, unexpected("bnch", kBenchUsage)},
      {{"bench", "-"}, unexpected("-", kBenchUsage)},
      {{"bench", "x", "-h"}, unexpected("x", kBenchUsage)},
      {{"bench", "--", "-h"}, unexpected("-h", kBenchUsage)},
      // A name after help that is not found: no suggestions, and no hint in
      // the help subcommand, which has no help option.
      {{"help", "help", "x"}, unrecognized("x", kHelpUsage, std::nullopt)},
      {{"help", "--help"}, unrecognized("--help")},
      {{"help", "-h"}, unrecognized("-h")},
      {{"help", "--"}, unrecognized("--")},
      {{"help", "bnch"}, unrecognized("bnch")},
      {{"help", "Bench"}, unrecognized("Bench")},
      {{"help", "bench", "bench"}, unrecognized("bench", kBenchUsage)},
      {{"help", "help", "bench"}, unrecognized("bench", kHelpUsage, std::nullopt)},
      // A value attached to the help flag.
      {{"--help=x"}, unexpected_value("x")},
      {{"--help="}, unexpected_value("")},
      {{"--help=a=b"}, unexpected_value("a=b")},
      {{"bench", "--help=x"}, unexpected_value("x", marked("quill_rig bench"))},
  };
  for (const Case& c : cases) {
    ParseOutcome outcome = parse_words(c.words);
    const auto* error = std::get_if<CliError>(&outcome);
    ASSERT_NE(error, nullptr) << c.words.front();
    // The defaulted comparison covers every field, including tips, usage and hint, so a new field
    // in CliError takes part here without further work.
    EXPECT_EQ(*error, c.error) << c.words.front();
  }
}

TEST(parse, arguments_that_are_not_utf8_are_shown_lossily) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    Args words;
    CliError error;
  };
  // A hex escape takes in all hex digits after it, so a letter from a to f must not directly
  // follow one in these literals. C0 cannot begin a sequence, which is why "\xC0\xAF" gives two
  // replacements. In "b\xE2\x82nch" the replacement counts as one character, so four of five match
  // bench, 13/15.
  const Case cases[] = {
      {{"\xFF"}, unrecognized(r)},
      // One replacement for the two bytes of a cut-off sequence.
      {{"b\xE2\x82nch"}, similar_subcommand("b" + r + "nch", {"bench"})},
      {{"-\xFFh"}, unexpected("-" + r + "h")},
      {{"--hel\xFF"}, similar_option("--hel" + r)},
      {{"--help=\xC0\xAF"}, unexpected_value(r + r)},
      {{"bench", "\x80"}, unexpected(r, kBenchUsage)},
      {{"help", "bench\xFF"}, unrecognized("bench" + r)},
  };
  for (const Case& c : cases) {
    ParseOutcome outcome = parse_words(c.words);
    const auto* error = std::get_if<CliError>(&outcome);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(*error, c.error);
  }
}

TEST(parse, errors_name_the_program_as_it_was_started) {
  struct Case {
    Args args;
    CliError error;
  };
  // The inner braces fill a UsageLine in member order: command name, placeholders, option. "x/.."
  // ends in a directory reference and so yields no invocation name.
  const Case cases[] = {
      {{"./qr", "bnch"}, similar_subcommand("bnch", {"bench"}, {"qr", {"[COMMAND]"}, {}})},
      {{"./qr", "bench", "x"}, unexpected("x", {"qr bench", {}, {}})},
      {{"./qr", "--help=x"}, unexpected_value("x", marked("qr"))},
      // Without an invocation name the root shows its own name, bench its name alone.
      {{"x/..", "bnch"}, similar_subcommand("bnch", {"bench"})},
      {{"x/..", "bench", "x"}, unexpected("x", {"bench", {}, {}})},
      {{"x/..", "help", "help", "x"},
       unrecognized("x", {"help", {"[COMMAND]..."}, {}}, std::nullopt)},
  };
  for (const Case& c : cases) {
    ParseOutcome outcome = parse_args(c.args);
    const auto* error = std::get_if<CliError>(&outcome);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(*error, c.error) << c.args.back();
  }
}

}  // namespace
}  // namespace quill_rig::cli
