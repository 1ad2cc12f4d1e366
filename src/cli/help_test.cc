#include "cli/help.h"

#include <gtest/gtest.h>

#include <vector>

#include "cli/parse.h"
#include "support/help_texts.h"
#include "term/strip.h"

#include "command_tree.h"

namespace quill_rig::cli {
namespace {

using testing::bench_help;
using testing::bench_help_ansi;
using testing::help_help;
using testing::help_help_ansi;
using testing::root_help;
using testing::root_help_ansi;

// The program's own tree.
Command program_tree() {
  return declare_command_tree();
}

// The help report `args` end in; fails the test for any other outcome.
term::Report report_for(std::vector<std::string_view> args) {
  Command root = program_tree();
  ParseOutcome outcome = parse(root, args);
  if (auto* help = std::get_if<HelpRequest>(&outcome)) return help_report(*help);
  ADD_FAILURE() << "no help request";
  return {};
}

TEST(help, every_help_text_for_every_kind_of_invocation_name) {
  struct Program {
    std::string_view path;
    std::string root, bench, help;  // display names
  };
  const Program programs[] = {
      {"quill_rig", "quill_rig", "quill_rig bench", "quill_rig help"},
      {"/usr/local/bin/qr", "qr", "qr bench", "qr help"},
      {"x/..", "quill_rig", "bench", "help"},  // no invocation name
  };
  // An alias: clang-format 14 and 19 lay out "T C::*name" differently, but
  // agree on this.
  using DisplayName = std::string Program::*;
  struct Request {
    std::vector<std::string_view> words;
    std::string (*plain)(std::string_view);
    std::string (*ansi)(std::string_view);
    DisplayName name;
  };
  const Request requests[] = {
      {{"-h"}, root_help, root_help_ansi, &Program::root},
      {{"--help"}, root_help, root_help_ansi, &Program::root},
      {{"help"}, root_help, root_help_ansi, &Program::root},
      {{"bench", "-h"}, bench_help, bench_help_ansi, &Program::bench},
      {{"bench", "--help"}, bench_help, bench_help_ansi, &Program::bench},
      {{"help", "bench"}, bench_help, bench_help_ansi, &Program::bench},
      {{"help", "help"}, help_help, help_help_ansi, &Program::help},
  };
  for (const Program& program : programs) {
    for (const Request& request : requests) {
      std::vector<std::string_view> args{program.path};
      args.insert(args.end(), request.words.begin(), request.words.end());
      const term::Report report = report_for(args);
      const std::string& name = program.*request.name;
      SCOPED_TRACE(std::string(program.path) + " " + std::string(request.words[0]));
      EXPECT_EQ(report.kind, term::Report::Kind::help);
      EXPECT_EQ(report.color, term::ColorChoice::automatic);
      EXPECT_EQ(report.text.ansi(), request.ansi(name));
      EXPECT_EQ(term::strip(report.text.ansi()), request.plain(name));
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
  EXPECT_EQ(help_text(bare).ansi(), "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mbare\x1b[0m\n");
}

}  // namespace
}  // namespace quill_rig::cli
