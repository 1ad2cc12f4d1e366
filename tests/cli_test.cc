// The command line run whole: help and errors, with and without colour.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "command_tree.h"
#include "support/help_texts.h"
#include "support/run.h"

namespace quill_rig::testing {
namespace {

// With nothing added to the environment, the runs below must print no escape sequences; the one
// variable that follows is all that differs in their coloured twins.
const std::vector<std::string> kNoColor = {};
const std::vector<std::string> kForcedColor = {"CLICOLOR_FORCE=1"};

// Every command of the program's tree, completed as the parse completes it,
// by the words that lead to it from the root.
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

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words)
    out.append(out.empty() ? "" : " ").append(word);
  return out;
}

TEST(cli, every_command_prints_its_help_to_stdout_with_status_zero) {
  cli::Command tree = declare_command_tree();
  tree.complete();
  std::vector<std::vector<std::string>> paths;
  collect_paths(tree, {}, paths);
  // A row for each command and no more: none left over from a command gone.
  EXPECT_EQ(paths.size(), std::size(kExpectedHelps));

  struct Program {
    std::string path;
    std::string root, prefix;  // the root's display name; what the others' start with
  };
  const Program programs[] = {
      {"quill_rig", "quill_rig", "quill_rig "},
      {"/usr/local/bin/qr", "qr", "qr "},
      {"x/..", "quill_rig", ""},  // no invocation name: the others stand alone
  };
  for (const std::vector<std::string>& path : paths) {
    const std::string words = joined(path);
    const ExpectedHelp* expected = nullptr;
    for (const ExpectedHelp& row : kExpectedHelps) {
      if (row.path == words) expected = &row;
    }
    ASSERT_NE(expected, nullptr) << "no help text in tests/support/help_texts.h for '" << words
                                 << "'";
    // `help` and a command it names print the same help; the help command
    // itself takes no flag.
    std::vector<std::vector<std::string>> ways = {{"help"}};
    ways[0].insert(ways[0].end(), path.begin(), path.end());
    if (path != std::vector<std::string>{"help"}) {
      for (const char* flag : {"--help", "-h"}) {
        ways.push_back(path);
        ways.back().push_back(flag);
      }
    }
    for (const Program& program : programs) {
      const std::string name = path.empty() ? program.root : program.prefix + words;
      for (const std::vector<std::string>& way : ways) {
        std::vector<std::string> argv{program.path};
        argv.insert(argv.end(), way.begin(), way.end());
        for (bool color : {false, true}) {
          SCOPED_TRACE(joined(argv) + (color ? " (coloured)" : ""));
          const std::string want = expected->text(name);
          RunResult r = run_quill_rig({.argv = argv, .env = color ? kForcedColor : kNoColor});
          EXPECT_EQ(r.out, color ? want : plain(want));
          EXPECT_EQ(r.err, "");
          EXPECT_EQ(r.status, 0);
        }
      }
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
  RunResult r = run_quill_rig(
      {.argv = {"quill_rig", "help"}, .env = {"TERM=xterm-256color"}, .out = Stream::terminal});
  EXPECT_EQ(r.out, root_help("quill_rig"));
  EXPECT_EQ(r.status, 0);

  r = run_quill_rig(
      {.argv = {"quill_rig", "bnch"}, .env = {"TERM=xterm-256color"}, .err = Stream::terminal});
  EXPECT_NE(r.err.find("'\x1b[32mbench\x1b[0m'"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace quill_rig::testing
