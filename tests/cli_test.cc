// The command line run whole: help and errors, with and without colour.
#include <gtest/gtest.h>

#include <string_view>
#include <variant>

#include "cli/help.h"
#include "cli/parse.h"
#include "command_tree.h"
#include "support/help_texts.h"
#include "support/run.h"
#include "term/strip.h"

namespace quill_rig::testing {
namespace {

// With nothing added to the environment, the runs below must print no escape sequences; the one
// variable that follows is all that differs in their coloured twins.
const std::vector<std::string> kNoColor = {};
const std::vector<std::string> kForcedColor = {"CLICOLOR_FORCE=1"};

TEST(cli, help_goes_to_stdout_with_status_zero) {
  struct Case {
    std::vector<std::string> argv;
    std::string plain, ansi;
  };
  // The name in the usage comes from the last component of argv[0], so /usr/local/bin/qr is shown
  // as qr. A path such as x/.. ends in no file name, and the usage then starts at the command:
  // "bench", not "quill_rig bench".
  const Case cases[] = {
      {{"quill_rig", "-h"}, root_help("quill_rig"), root_help_ansi("quill_rig")},
      {{"quill_rig", "--help"}, root_help("quill_rig"), root_help_ansi("quill_rig")},
      {{"quill_rig", "help"}, root_help("quill_rig"), root_help_ansi("quill_rig")},
      {{"/usr/local/bin/qr", "-h"}, root_help("qr"), root_help_ansi("qr")},
      {{"quill_rig", "bench", "--help"},
       bench_help("quill_rig bench"),
       bench_help_ansi("quill_rig bench")},
      {{"quill_rig", "help", "bench"},
       bench_help("quill_rig bench"),
       bench_help_ansi("quill_rig bench")},
      {{"x/..", "help", "bench"}, bench_help("bench"), bench_help_ansi("bench")},
      {{"quill_rig", "help", "help"},
       help_help("quill_rig help"),
       help_help_ansi("quill_rig help")},
  };
  for (const Case& c : cases) {
    // Both runs of a row share one argv, so a difference between their outputs can only come from
    // the environment.
    for (bool color : {false, true}) {
      RunResult r = run_quill_rig({.argv = c.argv, .env = color ? kForcedColor : kNoColor});
      EXPECT_EQ(r.out, color ? c.ansi : c.plain) << c.argv.back();
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
}

// Every command of the program's tree, by the words that lead to it from the
// root.
void collect_paths(const cli::Command& command, std::vector<std::string> path,
                   std::vector<std::vector<std::string>>& out) {
  // A command is recorded before its subcommands, so the root gives the empty path and a bench
  // below it gives {"bench"}.
  out.push_back(path);
  for (const cli::Command& sub : command.subcommands()) {
    // Each subcommand extends its own copy; appending to `path` itself would leave one sibling's
    // name in the next one's path.
    std::vector<std::string> longer = path;
    longer.emplace_back(sub.name());
    collect_paths(sub, longer, out);
  }
}

TEST(cli, every_command_of_the_tree_prints_its_help_all_three_ways) {
  std::vector<std::vector<std::string>> paths;
  // The paths own their strings, so they stay valid after this temporary tree is gone.
  collect_paths(declare_command_tree(), {}, paths);
  for (const std::vector<std::string>& path : paths) {
    // These views point into `paths`, which must stay unchanged while they are in use. For the
    // root's empty path the words are just "quill_rig help".
    std::vector<std::string_view> words{"quill_rig", "help"};
    words.insert(words.end(), path.begin(), path.end());
    // Each path is parsed with a tree of its own, so nothing that one parse leaves in a tree can
    // reach the next.
    cli::Command tree = declare_command_tree();
    const cli::ParseOutcome outcome = cli::parse(tree, words);
    // The test has to stop here on any other outcome, since std::get below would throw.
    ASSERT_TRUE(std::holds_alternative<cli::HelpRequest>(outcome));
    // The expected text is made in this process by the same help code, so this test shows that the
    // three spellings agree with it; the wording itself is held by the fixed texts of the test
    // above.
    const std::string expected =
        term::strip(cli::help_text(std::get<cli::HelpRequest>(outcome).command).ansi());

    std::vector<std::string> by_flag{"quill_rig"};
    by_flag.insert(by_flag.end(), path.begin(), path.end());
    // Copied before either flag is added, so each vector ends in one flag only. For {"bench"} the
    // runs are "bench --help", "bench -h" and "help bench".
    std::vector<std::string> by_short_flag = by_flag;
    by_flag.push_back("--help");
    by_short_flag.push_back("-h");
    for (const auto& argv :
         {by_flag, by_short_flag, std::vector<std::string>(words.begin(), words.end())}) {
      RunResult r = run_quill_rig({.argv = argv, .env = kNoColor});
      EXPECT_EQ(r.out, expected) << ::testing::PrintToString(argv);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
}

TEST(cli, errors_go_to_stderr_with_status_two) {
  struct Case {
    std::vector<std::string> argv;
    std::string message;
  };
  // The bxexnx row expects no tip and the bexnx row expects one, so a name exactly at the
  // threshold does not count as similar. In the last row the byte FF is not valid UTF-8, and the
  // message carries U+FFFD, encoded as EF BF BD, in its place.
  const Case cases[] = {
      {{"quill_rig", "bnch"}, std::string(kMistypedCommandError)},
      {{"quill_rig", "--hlep"}, std::string(kMistypedOptionError)},
      {{"quill_rig", "--", "bench"}, std::string(kEscapedSubcommandError)},
      // Matching is exact: no bench run and no abnormal stop.
      {{"quill_rig", "Bench"},
       error_text("unrecognized subcommand 'Bench'",
                  {"a similar subcommand exists: 'bench'",
                   "to pass 'Bench' as a value, use 'quill_rig -- Bench'"},
                  "quill_rig [COMMAND]")},
      // Exactly as similar to bench as the threshold, and a hair more: the
      // same verdict on every floating-point unit.
      {{"quill_rig", "bxexnx"},
       error_text("unrecognized subcommand 'bxexnx'", {}, "quill_rig [COMMAND]")},
      {{"quill_rig", "bexnx"},
       error_text("unrecognized subcommand 'bexnx'",
                  {"a similar subcommand exists: 'bench'",
                   "to pass 'bexnx' as a value, use 'quill_rig -- bexnx'"},
                  "quill_rig [COMMAND]")},
      {{"quill_rig", "bench", "help"},
       error_text("unexpected argument 'help' found", {}, "quill_rig bench")},
      {{"quill_rig", "help", "help", "x"},
       error_text("unrecognized subcommand 'x'", {}, "quill_rig help [COMMAND]...", "")},
      {{"./qr", "--help=x"},
       error_text("unexpected value 'x' for '--help' found; no more were expected", {},
                  "qr --help")},
      {{"quill_rig", "-V"},
       error_text("unexpected argument '-V' found", {}, "quill_rig [COMMAND]")},
      {{"quill_rig", "\xFF"},
       error_text("unrecognized subcommand '\xEF\xBF\xBD'", {}, "quill_rig [COMMAND]")},
  };
  for (const Case& c : cases) {
    RunResult r = run_quill_rig({.argv = c.argv, .env = kNoColor});
    // The last argument is what sets most rows apart, so it labels a failure.
    EXPECT_EQ(r.err, c.message) << c.argv.back();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
  }
}

TEST(cli, an_error_with_color_forced) {
  RunResult r = run_quill_rig({.argv = {"quill_rig", "foo"}, .env = kForcedColor});
  EXPECT_EQ(r.err,
            "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mfoo\x1b[0m'\n\n"
            "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
            "For more information, try '\x1b[1m--help\x1b[0m'.\n");
  EXPECT_EQ(r.status, 2);

  // The same command line without the variable gives the plain text, which ties the styles above
  // to the environment alone.
  r = run_quill_rig({.argv = {"quill_rig", "foo"}, .env = kNoColor});
  EXPECT_EQ(r.err, error_text("unrecognized subcommand 'foo'", {}, "quill_rig [COMMAND]"));
}

TEST(cli, a_color_terminal_shows_the_styles) {
  // No variable forces colour here: the terminal on the stream being written to has to bring it
  // out, standard output for help and standard error for the error below.
  RunResult r = run_quill_rig(
      {.argv = {"quill_rig", "help"}, .env = {"TERM=xterm-256color"}, .out = Stream::terminal});
  EXPECT_EQ(r.out, root_help_ansi("quill_rig"));
  EXPECT_EQ(r.status, 0);

  r = run_quill_rig(
      {.argv = {"quill_rig", "bnch"}, .env = {"TERM=xterm-256color"}, .err = Stream::terminal});
  // Only the suggested name is looked for, in green between unstyled quotes, so other changes to
  // the message's styles do not fail this check.
  EXPECT_NE(r.err.find("'\x1b[32mbench\x1b[0m'"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace quill_rig::testing
