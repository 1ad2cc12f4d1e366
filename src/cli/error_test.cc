/*
 * Compares the text laid out for command-line errors with the messages expected. Error records go
 * through message() and are checked in two ways: with the escape sequences stripped, for wording,
 * tips and blank lines, and as raw output, for the exact places where styles start and end. The
 * last test checks the report that wraps such a message.
 */
#include "cli/error.h"

#include <gtest/gtest.h>

#include "support/error_records.h"
#include "support/help_texts.h"
#include "term/strip.h"

namespace quill_rig::cli {
namespace {

using namespace testing;
using quill_rig::testing::error_text;

TEST(error_message, every_kind_and_tip_laid_out) {
  struct Case {
    CliError error;
    std::string message;
  };
  // An empty argument still shows its pair of quotes. One suggested name gives "a similar
  // subcommand exists", two give the plural form with a comma between them. A record without a
  // help hint ends after its usage line. In the escaped case there is no suggestion before the
  // tip, so message() adds one more line feed to the tip's own and the blank line is kept.
  const Case cases[] = {
      {unexpected("--version"),
       error_text("unexpected argument '--version' found", {}, "quill_rig [COMMAND]")},
      {unexpected("-x", kBenchUsage),
       error_text("unexpected argument '-x' found", {}, "quill_rig bench")},
      {unexpected("", kBenchUsage),
       error_text("unexpected argument '' found", {}, "quill_rig bench")},
      {similar_option("--hlep"), std::string(quill_rig::testing::kMistypedOptionError)},
      {similar_subcommand("bnch", {"bench"}),
       std::string(quill_rig::testing::kMistypedCommandError)},
      {similar_subcommand("e", {"bench", "help"}),
       error_text("unrecognized subcommand 'e'",
                  {"some similar subcommands exist: 'bench', 'help'",
                   "to pass 'e' as a value, use 'quill_rig -- e'"},
                  "quill_rig [COMMAND]")},
      {unrecognized("foo"), error_text("unrecognized subcommand 'foo'", {}, "quill_rig [COMMAND]")},
      {unrecognized(""), error_text("unrecognized subcommand ''", {}, "quill_rig [COMMAND]")},
      {unrecognized("x", kHelpUsage, std::nullopt),
       error_text("unrecognized subcommand 'x'", {}, "quill_rig help [COMMAND]...", "")},
      {escaped("bench"), std::string(quill_rig::testing::kEscapedSubcommandError)},
      {unexpected_value("x"),
       error_text("unexpected value 'x' for '--help' found; no more were expected", {},
                  "quill_rig --help")},
      {unexpected_value(""),
       error_text("unexpected value '' for '--help' found; no more were expected", {},
                  "quill_rig --help")},
  };
  for (const Case& c : cases) {
    // Stripping removes the styles, so a mismatch here lies in the wording or the line breaks.
    EXPECT_EQ(term::strip(message(c.error).ansi()), c.message);
  }
}

TEST(error_message, with_color) {
  struct Case {
    CliError error;
    std::string message;
  };
  // In these strings 1 and 31 together mark the error heading, 33 the invalid text, 32 the valid
  // text and 1 alone the literal text, each closed by a reset. The quotes stay outside the styled
  // span, and an empty argument still gets its start and reset sequences. The command line in the
  // pass-as-value tip, "quill_rig -- bnch", is a single span although message() pushes it in
  // parts, so a reset between those parts would fail the comparison.
  const Case cases[] = {
      {unrecognized("foo"),
       "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mfoo\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
      {unrecognized(""),
       "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33m\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
      {similar_subcommand("bnch", {"bench"}),
       "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mbnch\x1b[0m'\n\n"
       "  \x1b[32mtip:\x1b[0m a similar subcommand exists: '\x1b[32mbench\x1b[0m'\n"
       "  \x1b[32mtip:\x1b[0m to pass '\x1b[33mbnch\x1b[0m' as a value, use "
       "'\x1b[32mquill_rig -- bnch\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
      {similar_option("--hlep"),
       "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33m--hlep\x1b[0m' found\n\n"
       "  \x1b[32mtip:\x1b[0m a similar argument exists: '\x1b[32m--help\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m \x1b[1m--help\x1b[0m\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
      {escaped("bench"),
       "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33mbench\x1b[0m' found\n\n"
       "  \x1b[32mtip:\x1b[0m subcommand '\x1b[32mbench\x1b[0m' exists; to use it, remove the "
       "'\x1b[33m--\x1b[0m' before it\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
      {unexpected_value("x"),
       "\x1b[1m\x1b[31merror:\x1b[0m unexpected value '\x1b[33mx\x1b[0m' for "
       "'\x1b[1m--help\x1b[0m' found; no more were expected\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m \x1b[1m--help\x1b[0m\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
      {unrecognized("x", kHelpUsage, std::nullopt),
       "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mx\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig help\x1b[0m [COMMAND]...\n"},
      // An echoed argument is written as it came, escape sequences included.
      {unrecognized("\x1b[2Jx"),
       "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33m\x1b[2Jx\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
  };
  for (const Case& c : cases) {
    // Compared without stripping: a lost reset or a style that spreads onto a neighbouring quote
    // fails here.
    EXPECT_EQ(message(c.error).ansi(), c.message);
  }
}

TEST(error_message, an_argument_tip_after_subcommand_tips_takes_no_blank_line) {
  // No situation raises both; the layout still has a rule for it.
  CliError error = similar_subcommand("e", {"bench", "help"});
  // The record already has two suggested subcommands and a pass-as-value tip. The subcommand
  // suggestion opens the block with two line feeds, so the argument suggestion adds just one, and
  // the last tip brings its own. The three therefore stand on consecutive lines, in that order.
  error.suggested_argument = "--help";
  EXPECT_EQ(term::strip(message(error).ansi()),
            error_text("unrecognized subcommand 'e'",
                       {"some similar subcommands exist: 'bench', 'help'",
                        "a similar argument exists: '--help'",
                        "to pass 'e' as a value, use 'quill_rig -- e'"},
                       "quill_rig [COMMAND]"));
}

TEST(error_message, hints_at_the_help_option_the_record_names) {
  // The hint is printed as the record gives it: "help" gets no dashes added, and message() does
  // not check it against the usage.
  CliError error = unrecognized("z", {"x", {"[COMMAND]"}, {}}, "help");
  EXPECT_EQ(term::strip(message(error).ansi()),
            error_text("unrecognized subcommand 'z'", {}, "x [COMMAND]", "help"));
}

TEST(error_report, goes_to_standard_error_leaving_color_to_the_stream) {
  const CliError error = unrecognized("foo");
  const term::Report report = error_report(error);
  EXPECT_EQ(report.kind, term::Report::Kind::error);
  EXPECT_EQ(report.color, term::ColorChoice::automatic);
  // Comparing the escaped form shows that the report carries the styled message, not a plain copy;
  // whether the colours are shown is decided later, from the colour choice.
  EXPECT_EQ(report.text.ansi(), message(error).ansi());
}

}  // namespace
}  // namespace quill_rig::cli
