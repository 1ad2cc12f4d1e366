// Parsing the process arguments against a command tree.
//
//   ParseOutcome outcome = parse(root, args);
//   if (auto* help = std::get_if<HelpRequest>(&outcome)) term::report_and_exit(help_report(*help));
//
// (help_report from help.h, error_report from error.h).
//
// The words after the program path are read left to right against the
// command being parsed, starting at the root:
//   - a subcommand's name enters that subcommand; the `help` subcommand takes
//     every remaining word as a subcommand name and asks for the help of the
//     command they lead to;
//   - "--" makes every later word a value;
//   - "--help" and a short cluster whose first letter is h ask for help;
//   - any other option or word is an error: apart from `help`, no command
//     takes values.
// The first help request or error ends the parse; nothing after it is read.
// The parse only classifies: the help text and the error message are built
// from its outcome afterwards (help.h, error.h).
#pragma once

#include <span>
#include <string_view>

#include "cli/command.h"
#include "cli/parse_outcome.h"

namespace quill_rig::cli {

// Parses `args`, whose first element, if any, is the program path: it names
// the program in usage lines and is never parsed. Arguments are raw bytes;
// one that is not valid UTF-8 matches no name and is shown with U+FFFD in
// place of each ill-formed sequence. Completes `root` and the subcommands it
// enters. The outcome owns all its text: `root` and `args` may be released
// before it is used.
[[nodiscard]] ParseOutcome parse(Command& root, std::span<const std::string_view> args);

}  // namespace quill_rig::cli
