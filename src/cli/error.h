// Command-line errors: the record the parse ends with where it fails, and the
// message it becomes.
//
// The record holds the offending text as the user should see it, already
// converted from raw bytes, and what the failing command shows of itself.
// `message` lays it out:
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

#include "cli/usage.h"
#include "term/color_choice.h"
#include "term/report_and_exit.h"
#include "term/style.h"

namespace quill_rig::cli {

enum class ErrorKind : std::uint8_t {
  unexpected_argument,      // "unexpected argument '-x' found", for `argument`
  unrecognized_subcommand,  // "unrecognized subcommand 'bnch'", for `subcommand`
  unexpected_value,  // "unexpected value 'x' for '--help' found; ...", for `value`, `argument`
};

// A tip line, which the message spells out from the record's own texts.
enum class Tip : std::uint8_t {
  // "subcommand 'bench' exists; to use it, remove the '--' before it", for
  // the offending argument.
  remove_escape,
  // "to pass 'bnch' as a value, use 'quill_rig -- bnch'", for the offending
  // subcommand word and the failing command's display name.
  pass_as_value,
};

// Owns all its texts; an empty text or list is an item the error does not have.
struct CliError {
  ErrorKind kind = ErrorKind::unexpected_argument;
  std::string argument;                            // the offending option or word
  std::string subcommand;                          // the offending subcommand word
  std::string value;                               // the offending value
  std::vector<std::string> suggested_subcommands;  // least similar first
  std::optional<std::string> suggested_argument;   // as written: "--help"
  std::vector<Tip> tips;
  UsageLine usage;                       // the failing command's
  std::optional<std::string> help_hint;  // "--help", "help" or none
  // The failing command's colour choice for errors: no command sets one, so
  // the parse leaves it automatic; report-and-exit resolves it.
  term::ColorChoice color = term::ColorChoice::automatic;

  friend bool operator==(const CliError&, const CliError&) = default;
};

// The finished message, ending in exactly one line feed.
term::StyledText message(const CliError& error);

// The message as report-and-exit writes it: on standard error, with status 2.
term::Report error_report(const CliError& error);

}  // namespace quill_rig::cli
