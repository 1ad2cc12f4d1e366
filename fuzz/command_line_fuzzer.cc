// The whole command line, from an argument vector to its outcome, in-process:
// the parse gives a parse result, a help request or an error; for the last
// two, the bytes that report-and-exit would write are taken with colour off
// and on instead of ending the process.
//
// Input: the argument vector's elements separated by NUL bytes, the program
// path first; an empty input is an empty vector.
// Checks: exactly one of the four outcomes (a command, no command, help,
// error), and a command or no command for exactly the command lines that name
// them in the program's tree; without colour, valid UTF-8 with no escape and no
// control character other than tab, line feed, form feed and carriage return;
// with colour, valid UTF-8 too (arguments are shown converted); help and errors
// on their streams with their statuses, ending with one line feed; the same
// bytes from the same input; and after an error or a help flag, later
// arguments change nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "cli/command.h"
#include "cli/error.h"
#include "cli/help.h"
#include "cli/parse.h"
#include "command_tree.h"
#include "support/utf8_reference.h"
#include "term/report_and_exit.h"

using namespace quill_rig;

namespace {

enum class Outcome { command, no_command, help, error };

struct Parsed {
  Outcome outcome;
  // The chosen subcommand, copied: it outlives the parse result it names.
  std::optional<std::string> command;
  std::string plain, color;  // the report's bytes; empty for a parse result
};

Parsed report(const term::Report& report) {
  const bool help = report.kind == term::Report::Kind::help;
  FUZZ_CHECK(term::report_fd(report.kind) == (help ? 1 : 2));
  FUZZ_CHECK(term::report_status(report.kind) == (help ? 0 : 2));
  return {help ? Outcome::help : Outcome::error, std::nullopt, term::report_bytes(report, false),
          term::report_bytes(report, true)};
}

// Parses against the program's tree, declared afresh each time: the parse
// completes it.
Parsed parse(const std::vector<std::string_view>& args) {
  cli::Command tree = declare_command_tree();
  const cli::ParseOutcome got = cli::parse(tree, args);
  if (const auto* help = std::get_if<cli::HelpRequest>(&got)) {
    const Parsed p = report(cli::help_report(*help));
    FUZZ_CHECK(p.outcome == Outcome::help);
    return p;
  }
  if (const auto* error = std::get_if<cli::CliError>(&got)) {
    const Parsed p = report(cli::error_report(*error));
    FUZZ_CHECK(p.outcome == Outcome::error);
    return p;
  }
  const auto name = std::get<cli::ParseResult>(got).subcommand_name();
  if (!name) return {Outcome::no_command, std::nullopt, {}, {}};
  return {Outcome::command, std::string(*name), {}, {}};
}

// Whether a command line runs something: it is a path of declared subcommand
// names, at most one "--" after them; and if so, the first name. The tree is
// walked as declared, before completion adds `help`.
struct Named {
  bool runs;
  std::optional<std::string_view> command;
};

Named named_by(const std::vector<std::string_view>& args) {
  cli::Command tree = declare_command_tree();
  const cli::Command* current = &tree;
  Named named{true, std::nullopt};
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--") return {i + 1 == args.size(), named.command};
    const cli::Command* sub = nullptr;
    for (const cli::Command& c : current->subcommands()) {
      if (c.name() == args[i]) sub = &c;
    }
    if (!sub) return {false, std::nullopt};
    if (!named.command) named.command = sub->name();
    current = sub;
  }
  return named;
}

bool ends_with_one_line_feed(std::string_view text) {
  return text.ends_with('\n') && !text.ends_with("\n\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> args;
  if (size != 0) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (std::size_t nul; (nul = rest.find('\0')) != std::string_view::npos;) {
      args.push_back(rest.substr(0, nul));
      rest.remove_prefix(nul + 1);
    }
    args.push_back(rest);
  }

  const Parsed p = parse(args);

  // A parse result exactly for the command lines that run something.
  const Named named = named_by(args);
  FUZZ_CHECK((p.outcome == Outcome::command || p.outcome == Outcome::no_command) == named.runs);
  if (named.runs) FUZZ_CHECK(p.command == named.command);

  if (p.outcome == Outcome::help || p.outcome == Outcome::error) {
    FUZZ_CHECK(testing::is_plain_text(p.plain));
    FUZZ_CHECK(testing::reference_is_valid(p.color));
    FUZZ_CHECK(ends_with_one_line_feed(p.plain) && ends_with_one_line_feed(p.color));
    if (p.outcome == Outcome::error) {
      FUZZ_CHECK(p.plain.starts_with("error: "));
      FUZZ_CHECK(p.color.starts_with("\x1b[1m\x1b[31merror:\x1b[0m "));
    } else {
      FUZZ_CHECK(p.plain.find_first_not_of(" \n") == 0);  // starts with a line of text
    }
  }

  const Parsed again = parse(args);
  FUZZ_CHECK(again.outcome == p.outcome && again.plain == p.plain && again.color == p.color);

  // An error or a help flag ends the parse: nothing after it is read. (The
  // help command reads all its names.)
  const bool help_command = args.size() >= 2 && args[1] == "help";
  if (p.outcome == Outcome::error || (p.outcome == Outcome::help && !help_command)) {
    std::vector<std::string_view> longer = args;
    longer.insert(longer.end(), {"bench", "--help", "help", "\xff"});
    const Parsed more = parse(longer);
    FUZZ_CHECK(more.outcome == p.outcome && more.plain == p.plain && more.color == p.color);
  }
  return 0;
}
