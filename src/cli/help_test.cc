#include "cli/help.h"

#include <gtest/gtest.h>

#include <vector>

#include "cli/parse.h"
#include "support/help_texts.h"
#include "term/strip.h"

namespace quill_rig::cli {
namespace {

// The built-in help command's help is the same in every tree.
using quill_rig::testing::help_help;
using quill_rig::testing::plain;

// A tree of the test's own: the root tool with one subcommand, run.
Command tool_tree() {
  Command root("tool");
  root.subcommand(Command("run").about("Runs it"));
  return root;
}

// Its help texts, coloured, for the display name `name`.
std::string root_help(std::string_view name) {
  return "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1m" + std::string(name) +
         "\x1b[0m [COMMAND]\n"
         "\n"
         "\x1b[1m\x1b[4mCommands:\x1b[0m\n"
         "  \x1b[1mrun\x1b[0m   Runs it\n"
         "  \x1b[1mhelp\x1b[0m  Print this message or the help of the given subcommand(s)\n"
         "\n"
         "\x1b[1m\x1b[4mOptions:\x1b[0m\n"
         "  \x1b[1m-h\x1b[0m, \x1b[1m--help\x1b[0m  Print help\n";
}

std::string run_help(std::string_view name) {
  return "Runs it\n"
         "\n"
         "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1m" +
         std::string(name) +
         "\x1b[0m\n"
         "\n"
         "\x1b[1m\x1b[4mOptions:\x1b[0m\n"
         "  \x1b[1m-h\x1b[0m, \x1b[1m--help\x1b[0m  Print help\n";
}

// The help report `args` end in; fails the test for any other outcome.
term::Report report_for(std::vector<std::string_view> args) {
  Command root = tool_tree();
  ParseOutcome outcome = parse(root, args);
  if (auto* help = std::get_if<HelpRequest>(&outcome)) return help_report(*help);
  ADD_FAILURE() << "no help request";
  return {};
}

TEST(help, every_help_text_for_every_kind_of_invocation_name) {
  struct Program {
    std::string_view path;
    std::string root, run, help;  // display names
  };
  const Program programs[] = {
      {"tool", "tool", "tool run", "tool help"},
      {"/usr/local/bin/t2", "t2", "t2 run", "t2 help"},
      {"x/..", "tool", "run", "help"},  // no invocation name
  };
  // An alias: clang-format 14 and 19 lay out "T C::*name" differently, but
  // agree on this.
  using DisplayName = std::string Program::*;
  struct Request {
    std::vector<std::string_view> words;
    std::string (*text)(std::string_view);
    DisplayName name;
  };
  const Request requests[] = {
      {{"-h"}, root_help, &Program::root},           {{"--help"}, root_help, &Program::root},
      {{"help"}, root_help, &Program::root},         {{"run", "-h"}, run_help, &Program::run},
      {{"run", "--help"}, run_help, &Program::run},  {{"help", "run"}, run_help, &Program::run},
      {{"help", "help"}, help_help, &Program::help},
  };
  for (const Program& program : programs) {
    for (const Request& request : requests) {
      std::vector<std::string_view> args{program.path};
      args.insert(args.end(), request.words.begin(), request.words.end());
      const term::Report report = report_for(args);
      const std::string expected = request.text(program.*request.name);
      SCOPED_TRACE(std::string(program.path) + " " + std::string(request.words[0]));
      EXPECT_EQ(report.kind, term::Report::Kind::help);
      EXPECT_EQ(report.color, term::ColorChoice::automatic);
      EXPECT_EQ(report.text.ansi(), expected);
      EXPECT_EQ(term::strip(report.text.ansi()), plain(expected));
    }
  }
}

TEST(help, lays_out_any_tree) {
  // Rows follow the order of declaration, the name column fits the widest
  // name, and a row without an about text keeps its padding.
  Command root("tool");
  root.about("Builds things");
  root.subcommand(Command("zeta").about("Last letter"));
  root.subcommand(Command("configure"));
  root.subcommand(Command("a").about("First letter"));
  root.complete();
  // "configure", nine columns wide, sets the column, so "zeta" is followed by 9 + 2 - 4 = 7
  // spaces. The help row and the Options section come from complete(), and that section measures
  // its own column.
  EXPECT_EQ(term::strip(help_text(root).ansi()),
            "Builds things\n"
            "\n"
            "Usage: tool [COMMAND]\n"
            "\n"
            "Commands:\n"
            "  zeta       Last letter\n"
            "  configure  \n"
            "  a          First letter\n"
            "  help       Print this message or the help of the given subcommand(s)\n"
            "\n"
            "Options:\n"
            "  -h, --help  Print help\n");
}

TEST(help, has_no_blank_line_or_space_at_either_end_whatever_the_about_text_holds) {
  Command bare("bare");
  bare.about("\n  Says nothing.  \n").disable_help_flag().complete();
  EXPECT_EQ(term::strip(help_text(bare).ansi()), "Says nothing.  \n\n\nUsage: bare\n");
}

TEST(help, a_command_with_nothing_to_list_ends_after_its_usage_line) {
  Command bare("bare");
  bare.disable_help_flag().complete();
  // Compared unstripped. With no rows no section heading is written, and the final trim leaves one
  // line feed after the last reset sequence.
  EXPECT_EQ(help_text(bare).ansi(), "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mbare\x1b[0m\n");
}

}  // namespace
}  // namespace quill_rig::cli
