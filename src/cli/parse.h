// Parsing the process arguments against a command tree.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/command.h"
#include "term/report.h"

namespace quill_rig::cli {

// A successful parse: the chosen subcommand, if one was given.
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

// Either a parse result, or what report-and-exit must print (help or error).
using ParseOutcome = std::variant<ParseResult, term::Report>;

// Parses `args`, whose first element is the program path, against `root`.
// The outcome owns all its text: the tree may be released before it is used.
[[nodiscard]] ParseOutcome parse(Command& root, std::span<const std::string_view> args);

}  // namespace quill_rig::cli
