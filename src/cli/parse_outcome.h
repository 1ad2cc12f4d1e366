// The values a parse ends with: the command chosen, a help request or a
// command-line error, and the usage line an error shows. Plain data: the
// parser builds them (parse.h), and the renderers (help.h, error.h) lay them
// out for the report-and-exit step; nothing here renders or exits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/command.h"

namespace quill_rig::cli {

// How a command is invoked, as help texts and error messages show it (see
// usage.h), as a value that owns its texts:
//
//   Usage: quill_rig [COMMAND]    Usage: quill_rig bench    Usage: quill_rig --help
struct UsageLine {
  std::string command_name;               // the command's display name
  std::vector<std::string> placeholders;  // "[COMMAND]...", "[COMMAND]"
  std::optional<std::string> option;      // "--help": the one option an error is about

  friend bool operator==(const UsageLine&, const UsageLine&) = default;
};

// What a help request ends the parse with: a copy of the command whose help
// was asked for, completed and named as the parse reached it.
struct HelpRequest {
  Command command;
};

// A command-line error: the record the parse ends with where it fails (see
// error.h for the message it becomes). It holds the offending text as the
// user should see it, already converted from raw bytes, and what the failing
// command shows of itself.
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

  friend bool operator==(const CliError&, const CliError&) = default;
};

// A successful parse: the subcommand chosen at the root, if one was given.
class ParseResult {
 public:
  ParseResult() = default;
  explicit ParseResult(std::string_view subcommand) : subcommand_(subcommand) {}
  std::optional<std::string_view> subcommand_name() const {
    if (!subcommand_) return std::nullopt;
    return std::string_view(*subcommand_);
  }

 private:
  std::optional<std::string> subcommand_;
};

using ParseOutcome = std::variant<ParseResult, HelpRequest, CliError>;

}  // namespace quill_rig::cli
