#include "cli/parse.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/help_texts.h"
#include "term/strip.h"

namespace quill_rig::cli {
namespace {

using Args = std::vector<std::string_view>;

Command program_tree() {
  Command root("quill_rig");
  root.subcommand(Command("bench"));
  return root;
}

ParseOutcome parse_args(const Args& args) {
  Command root = program_tree();
  return parse(root, args);
}

// The error message `args` end in, as written with colour on.
std::string error_for(const Args& args) {
  ParseOutcome outcome = parse_args(args);
  const auto* report = std::get_if<term::Report>(&outcome);
  if (!report) return "<parse result>";
  if (report->kind != term::Report::Kind::error) return "<help>";
  EXPECT_EQ(report->color, term::ColorChoice::automatic);
  return std::string(report->text.ansi());
}

std::string plain_error_for(const Args& args) {
  return term::strip(error_for(args));
}

// The end of a message: the usage line, then the hint line.
std::string usage(std::string_view line) {
  return "\n\nUsage: " + std::string(line) + "\n\nFor more information, try '--help'.\n";
}

TEST(parse, returns_the_chosen_subcommand) {
  struct Case {
    Args args;
    std::optional<std::string_view> subcommand;
  };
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
    ASSERT_TRUE(std::holds_alternative<ParseResult>(outcome)) << error_for(c.args);
    EXPECT_EQ(std::get<ParseResult>(outcome).subcommand_name(), c.subcommand);
  }
}

TEST(parse, the_result_owns_the_subcommand_name) {
  ParseOutcome outcome;
  {
    Command root = program_tree();
    const std::vector<std::string> owned{"quill_rig", "bench"};
    const Args args(owned.begin(), owned.end());
    outcome = parse(root, args);
  }
  EXPECT_EQ(std::get<ParseResult>(outcome).subcommand_name(), "bench");
}

TEST(parse, the_help_walk_leaves_the_tree_as_it_was) {
  Command root = program_tree();
  const Args args{"quill_rig", "help", "bench"};
  ParseOutcome outcome = parse(root, args);
  EXPECT_EQ(std::get<term::Report>(outcome).kind, term::Report::Kind::help);
  EXPECT_TRUE(root.subcommands()[0].flags().empty());
  EXPECT_EQ(root.subcommands()[0].display_name(), "bench");
}

TEST(parse, every_error_situation) {
  struct Case {
    Args words;  // after the program path quill_rig
    std::string message;
  };
  const Case cases[] = {
      // An undefined long option; its value is not shown.
      {{"--version"},
       "error: unexpected argument '--version' found" + usage("quill_rig [COMMAND]")},
      {{"--foo=bar"}, "error: unexpected argument '--foo' found" + usage("quill_rig [COMMAND]")},
      {{"--=x"}, "error: unexpected argument '--' found" + usage("quill_rig [COMMAND]")},
      {{"bench", "--verbose"},
       "error: unexpected argument '--verbose' found" + usage("quill_rig bench")},
      // An undefined long option similar to --help.
      {{"--hlep"}, std::string(testing::kMistypedOptionError)},
      {{"bench", "--hepl=1"},
       "error: unexpected argument '--hepl' found\n\n  tip: a similar argument exists: '--help'" +
           usage("quill_rig bench --help")},
      // A word at the root similar to subcommands.
      {{"bnch"}, std::string(testing::kMistypedCommandError)},
      {{"e"},
       "error: unrecognized subcommand 'e'\n"
       "\n"
       "  tip: some similar subcommands exist: 'bench', 'help'\n"
       "  tip: to pass 'e' as a value, use 'quill_rig -- e'\n"
       "\n"
       "Usage: quill_rig [COMMAND]\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"Bench"},
       "error: unrecognized subcommand 'Bench'\n\n  tip: a similar subcommand exists: 'bench'\n"
       "  tip: to pass 'Bench' as a value, use 'quill_rig -- Bench'" +
           usage("quill_rig [COMMAND]")},
      {{"HELP"}, "error: unrecognized subcommand 'HELP'" + usage("quill_rig [COMMAND]")},
      // After "--" as well, where the tip leads to the same error.
      {{"--", "--help"},
       "error: unrecognized subcommand '--help'\n\n  tip: a similar subcommand exists: 'help'\n"
       "  tip: to pass '--help' as a value, use 'quill_rig -- --help'" +
           usage("quill_rig [COMMAND]")},
      // A word at the root similar to none.
      {{"foo"},
       "error: unrecognized subcommand 'foo'\n"
       "\n"
       "Usage: quill_rig [COMMAND]\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{""}, "error: unrecognized subcommand ''" + usage("quill_rig [COMMAND]")},
      {{"-"}, "error: unrecognized subcommand '-'" + usage("quill_rig [COMMAND]")},
      {{"--", "--"}, "error: unrecognized subcommand '--'" + usage("quill_rig [COMMAND]")},
      {{"foo", "-h"}, "error: unrecognized subcommand 'foo'" + usage("quill_rig [COMMAND]")},
      // A subcommand's name after "--".
      {{"--", "bench"},
       "error: unexpected argument 'bench' found\n"
       "\n"
       "  tip: subcommand 'bench' exists; to use it, remove the '--' before it\n"
       "\n"
       "Usage: quill_rig [COMMAND]\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--", "help"},
       "error: unexpected argument 'help' found\n\n"
       "  tip: subcommand 'help' exists; to use it, remove the '--' before it" +
           usage("quill_rig [COMMAND]")},
      // An undefined short option, or any word under bench.
      {{"-xh"}, "error: unexpected argument '-x' found" + usage("quill_rig [COMMAND]")},
      {{"-V"}, "error: unexpected argument '-V' found" + usage("quill_rig [COMMAND]")},
      {{"bench", "-x"}, "error: unexpected argument '-x' found" + usage("quill_rig bench")},
      {{"-\xC3\xA9h"},
       "error: unexpected argument '-\xC3\xA9' found" + usage("quill_rig [COMMAND]")},
      {{"bench", "help"},
       "error: unexpected argument 'help' found\n"
       "\n"
       "Usage: quill_rig bench\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"bench", "bench"}, "error: unexpected argument 'bench' found" + usage("quill_rig bench")},
      {{"bench", "bnch"}, "error: unexpected argument 'bnch' found" + usage("quill_rig bench")},
      {{"bench", "-"}, "error: unexpected argument '-' found" + usage("quill_rig bench")},
      {{"bench", "x", "-h"}, "error: unexpected argument 'x' found" + usage("quill_rig bench")},
      {{"bench", "--", "-h"}, "error: unexpected argument '-h' found" + usage("quill_rig bench")},
      // A name after help that is not found.
      {{"help", "help", "x"},
       "error: unrecognized subcommand 'x'\n"
       "\n"
       "Usage: quill_rig help [COMMAND]...\n"},
      {{"help", "--help"},
       "error: unrecognized subcommand '--help'\n"
       "\n"
       "Usage: quill_rig [COMMAND]\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"help", "-h"}, "error: unrecognized subcommand '-h'" + usage("quill_rig [COMMAND]")},
      {{"help", "--"}, "error: unrecognized subcommand '--'" + usage("quill_rig [COMMAND]")},
      {{"help", "bnch"}, "error: unrecognized subcommand 'bnch'" + usage("quill_rig [COMMAND]")},
      {{"help", "Bench"}, "error: unrecognized subcommand 'Bench'" + usage("quill_rig [COMMAND]")},
      {{"help", "bench", "bench"},
       "error: unrecognized subcommand 'bench'" + usage("quill_rig bench")},
      {{"help", "help", "bench"},
       "error: unrecognized subcommand 'bench'\n\nUsage: quill_rig help [COMMAND]...\n"},
      // A value attached to the help flag.
      {{"--help=x"},
       "error: unexpected value 'x' for '--help' found; no more were expected\n"
       "\n"
       "Usage: quill_rig --help\n"
       "\n"
       "For more information, try '--help'.\n"},
      {{"--help="},
       "error: unexpected value '' for '--help' found; no more were expected" +
           usage("quill_rig --help")},
      {{"--help=a=b"},
       "error: unexpected value 'a=b' for '--help' found; no more were expected" +
           usage("quill_rig --help")},
      {{"bench", "--help=x"},
       "error: unexpected value 'x' for '--help' found; no more were expected" +
           usage("quill_rig bench --help")},
  };
  for (const Case& c : cases) {
    Args args{"quill_rig"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(plain_error_for(args), c.message) << c.words.front();
  }
}

TEST(parse, arguments_that_are_not_utf8_are_shown_lossily) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    Args words;
    std::string message;
  };
  const Case cases[] = {
      {{"\xFF"}, "error: unrecognized subcommand '" + r + "'" + usage("quill_rig [COMMAND]")},
      {{"b\xE2\x82nch"},  // one replacement for the two bytes of a cut-off sequence
       "error: unrecognized subcommand 'b" + r +
           "nch'\n\n  tip: a similar subcommand exists: 'bench'\n"
           "  tip: to pass 'b" +
           r + "nch' as a value, use 'quill_rig -- b" + r + "nch'" + usage("quill_rig [COMMAND]")},
      {{"-\xFFh"}, "error: unexpected argument '-" + r + "h' found" + usage("quill_rig [COMMAND]")},
      {{"--hel\xFF"},
       "error: unexpected argument '--hel" + r +
           "' found\n\n  tip: a similar argument exists: '--help'" + usage("quill_rig --help")},
      {{"--help=\xC0\xAF"},
       "error: unexpected value '" + r + r + "' for '--help' found; no more were expected" +
           usage("quill_rig --help")},
      {{"bench", "\x80"},
       "error: unexpected argument '" + r + "' found" + usage("quill_rig bench")},
      {{"help", "bench\xFF"},
       "error: unrecognized subcommand 'bench" + r + "'" + usage("quill_rig [COMMAND]")},
  };
  for (const Case& c : cases) {
    Args args{"quill_rig"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(plain_error_for(args), c.message);
  }
}

TEST(parse, errors_name_the_program_as_it_was_started) {
  EXPECT_EQ(plain_error_for({"./qr", "bnch"}),
            "error: unrecognized subcommand 'bnch'\n\n  tip: a similar subcommand exists: 'bench'\n"
            "  tip: to pass 'bnch' as a value, use 'qr -- bnch'" +
                usage("qr [COMMAND]"));
  EXPECT_EQ(plain_error_for({"./qr", "bench", "x"}),
            "error: unexpected argument 'x' found" + usage("qr bench"));
  EXPECT_EQ(
      plain_error_for({"./qr", "--help=x"}),
      "error: unexpected value 'x' for '--help' found; no more were expected" + usage("qr --help"));
  // Without an invocation name the root shows its own name, bench its name alone.
  EXPECT_EQ(plain_error_for({"x/..", "bnch"}),
            "error: unrecognized subcommand 'bnch'\n\n  tip: a similar subcommand exists: 'bench'\n"
            "  tip: to pass 'bnch' as a value, use 'quill_rig -- bnch'" +
                usage("quill_rig [COMMAND]"));
  EXPECT_EQ(plain_error_for({"x/..", "bench", "x"}),
            "error: unexpected argument 'x' found" + usage("bench"));
  EXPECT_EQ(plain_error_for({"x/..", "help", "help", "x"}),
            "error: unrecognized subcommand 'x'\n\nUsage: help [COMMAND]...\n");
}

TEST(parse, errors_with_colour) {
  struct Case {
    Args words;
    std::string message;
  };
  const Case cases[] = {
      {{"foo"},
       "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mfoo\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
      {{""},
       "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33m\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
      {{"bnch"},
       "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mbnch\x1b[0m'\n\n"
       "  \x1b[32mtip:\x1b[0m a similar subcommand exists: '\x1b[32mbench\x1b[0m'\n"
       "  \x1b[32mtip:\x1b[0m to pass '\x1b[33mbnch\x1b[0m' as a value, use "
       "'\x1b[32mquill_rig -- bnch\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
      {{"--hlep"},
       "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33m--hlep\x1b[0m' found\n\n"
       "  \x1b[32mtip:\x1b[0m a similar argument exists: '\x1b[32m--help\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m \x1b[1m--help\x1b[0m\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
      {{"--", "bench"},
       "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33mbench\x1b[0m' found\n\n"
       "  \x1b[32mtip:\x1b[0m subcommand '\x1b[32mbench\x1b[0m' exists; to use it, remove the "
       "'\x1b[33m--\x1b[0m' before it\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
      {{"--help=x"},
       "\x1b[1m\x1b[31merror:\x1b[0m unexpected value '\x1b[33mx\x1b[0m' for "
       "'\x1b[1m--help\x1b[0m' found; no more were expected\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m \x1b[1m--help\x1b[0m\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
      {{"help", "help", "x"},
       "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mx\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig help\x1b[0m [COMMAND]...\n"},
      // An echoed argument is written as it came, escape sequences included.
      {{"\x1b[2Jx"},
       "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33m\x1b[2Jx\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
  };
  for (const Case& c : cases) {
    Args args{"quill_rig"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(error_for(args), c.message);
  }
}

}  // namespace
}  // namespace quill_rig::cli
