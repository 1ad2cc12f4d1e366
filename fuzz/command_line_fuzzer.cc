// The whole command line, from an argument vector to its outcome, in-process:
// the parse gives a parse result or the report that report-and-exit would
// write, and the report's bytes are taken with colour off and on instead of
// ending the process.
//
// Input: the argument vector's elements separated by NUL bytes, the program
// path first; an empty input is an empty vector.
// Checks: exactly one of the four outcomes (bench, no command, help, error),
// and bench or no command for exactly the command lines that name them;
// without colour, valid UTF-8 with no escape and no control character other
// than tab, line feed, form feed and carriage return; with colour, valid UTF-8
// too (arguments are shown converted); help and errors on their streams with
// their statuses, ending with one line feed; the same bytes from the same
// input; and after an error or a help flag, later arguments change nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "cli/command.h"
#include "cli/parse.h"
#include "support/utf8_reference.h"
#include "term/report.h"

using namespace quill_rig;

namespace {

enum class Outcome { bench, no_command, help, error };

// The program's tree, declared afresh for each parse, which completes it.
cli::Command declare_command_tree() {
  cli::Command root("quill_rig");
  root.subcommand(cli::Command("bench"));
  return root;
}

struct Parsed {
  Outcome outcome;
  std::string plain, colour;  // the report's bytes; empty for a parse result
};

Parsed parse(const std::vector<std::string_view>& args) {
  cli::Command tree = declare_command_tree();
  const cli::ParseOutcome got = cli::parse(tree, args);
  if (const auto* result = std::get_if<cli::ParseResult>(&got)) {
    const auto name = result->subcommand_name();
    FUZZ_CHECK(!name || *name == "bench");
    return {name ? Outcome::bench : Outcome::no_command, {}, {}};
  }
  const term::Report& report = std::get<term::Report>(got);
  const bool help = report.kind == term::Report::Kind::help;
  FUZZ_CHECK(help || report.kind == term::Report::Kind::error);
  FUZZ_CHECK(term::report_fd(report.kind) == (help ? 1 : 2));
  FUZZ_CHECK(term::report_status(report.kind) == (help ? 0 : 2));
  return {help ? Outcome::help : Outcome::error, term::report_bytes(report, false),
          term::report_bytes(report, true)};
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
  const bool names_bench = args.size() >= 2 && args[1] == "bench" &&
                           (args.size() == 2 || (args.size() == 3 && args[2] == "--"));
  const bool names_nothing = args.size() <= 1 || (args.size() == 2 && args[1] == "--");
  FUZZ_CHECK((p.outcome == Outcome::bench) == names_bench);
  FUZZ_CHECK((p.outcome == Outcome::no_command) == names_nothing);

  if (p.outcome == Outcome::help || p.outcome == Outcome::error) {
    FUZZ_CHECK(testing::is_plain_text(p.plain));
    FUZZ_CHECK(testing::reference_is_valid(p.colour));
    FUZZ_CHECK(ends_with_one_line_feed(p.plain) && ends_with_one_line_feed(p.colour));
    if (p.outcome == Outcome::error) {
      FUZZ_CHECK(p.plain.starts_with("error: "));
      FUZZ_CHECK(p.colour.starts_with("\x1b[1m\x1b[31merror:\x1b[0m "));
    } else {
      FUZZ_CHECK(p.plain.find_first_not_of(" \n") == 0);  // starts with a line of text
    }
  }

  const Parsed again = parse(args);
  FUZZ_CHECK(again.outcome == p.outcome && again.plain == p.plain && again.colour == p.colour);

  // An error or a help flag ends the parse: nothing after it is read. (The
  // help command reads all its names.)
  const bool help_command = args.size() >= 2 && args[1] == "help";
  if (p.outcome == Outcome::error || (p.outcome == Outcome::help && !help_command)) {
    std::vector<std::string_view> longer = args;
    longer.insert(longer.end(), {"bench", "--help", "help", "\xff"});
    const Parsed more = parse(longer);
    FUZZ_CHECK(more.outcome == p.outcome && more.plain == p.plain && more.colour == p.colour);
  }
  return 0;
}
