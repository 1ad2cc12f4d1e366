// Command-line errors: the record the parser builds where it fails, and the
// message it becomes.
//
// Each situation has its own constructor, which takes the failing command
// (completed) and the offending text as the user should see it, already
// converted from raw bytes. `message` lays the record out:
//
//   error: unrecognized subcommand 'bnch'
//
//     tip: a similar subcommand exists: 'bench'
//     tip: to pass 'bnch' as a value, use 'quill_rig -- bnch'
//
//   Usage: quill_rig [COMMAND]
//
//   For more information, try '--help'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "term/report.h"
#include "term/style.h"

namespace quill_rig::cli {

enum class ErrorKind { unexpected_argument, unrecognized_subcommand, unexpected_value };

// A tip line, which the message spells out from the record's own texts.
enum class Tip : std::uint8_t {
  // "subcommand 'bench' exists; to use it, remove the '--' before it", for
  // the offending argument.
  remove_escape,
  // "to pass 'bnch' as a value, use 'quill_rig -- bnch'", for the offending
  // subcommand word and the failing command's display name.
  pass_as_value,
};

// Owns all its texts; only the items that its constructor sets are present.
struct CliError {
  ErrorKind kind = ErrorKind::unexpected_argument;
  std::string argument;    // the offending option or word
  std::string subcommand;  // the offending subcommand word
  std::string value;       // the offending value
  std::vector<std::string> suggested_subcommands;
  std::optional<std::string> suggested_argument;  // as written: "--help"
  std::vector<Tip> tips;
  std::string command_name;              // the failing command's display name, for a tip
  term::StyledText usage;                // the usage line, its label included
  std::optional<std::string> help_hint;  // "--help", "help" or none
  term::ColorChoice color = term::ColorChoice::automatic;
};

// An option or word the command does not take: "-x", "--foo", "extra".
CliError unexpected_argument(const Command& command, std::string argument);
// An undefined long option that resembles `similar`, one of the command's flags.
CliError unexpected_argument(const Command& command, std::string argument, const Flag& similar);
// A subcommand's name given after "--", where it is only a value.
CliError escaped_subcommand(const Command& command, std::string word);
// A word in the place of a subcommand that names none.
CliError unrecognized_subcommand(const Command& command, std::string word);
// The same, for a word that resembles `similar` (least similar first), with
// a tip on passing the word as a value instead.
CliError unrecognized_subcommand(const Command& command, std::string word,
                                 std::vector<std::string> similar);
// A value attached to `flag`, which takes none.
CliError unexpected_value(const Command& command, const Flag& flag, std::string value);

// The finished message, ending in exactly one line feed.
term::StyledText message(const CliError& error);

}  // namespace quill_rig::cli
