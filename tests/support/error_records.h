// The error records of the tree `quill_rig` > `bench`, as the
// parse builds them and the message lays them out, with usage lines for the
// invocation name quill_rig unless one is given.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/error.h"

namespace quill_rig::cli::testing {

inline const UsageLine kRootUsage{"quill_rig", {"[COMMAND]"}, std::nullopt};
inline const UsageLine kBenchUsage{"quill_rig bench", {}, std::nullopt};
inline const UsageLine kHelpUsage{"quill_rig help", {"[COMMAND]..."}, std::nullopt};

// The usage line of an error about --help.
inline UsageLine marked(std::string name = "quill_rig") {
  return {std::move(name), {}, "--help"};
}

inline CliError unexpected(std::string argument, UsageLine usage = kRootUsage) {
  CliError e;
  e.kind = ErrorKind::unexpected_argument;
  e.argument = std::move(argument);
  e.usage = std::move(usage);
  e.help_hint = "--help";
  return e;
}

inline CliError similar_option(std::string argument, UsageLine usage = marked()) {
  CliError e = unexpected(std::move(argument), std::move(usage));
  e.suggested_argument = "--help";
  return e;
}

inline CliError escaped(std::string word) {
  CliError e = unexpected(std::move(word));
  e.tips = {Tip::remove_escape};
  return e;
}

inline CliError unrecognized(std::string word, UsageLine usage = kRootUsage,
                             std::optional<std::string> hint = "--help") {
  CliError e;
  e.kind = ErrorKind::unrecognized_subcommand;
  e.subcommand = std::move(word);
  e.usage = std::move(usage);
  e.help_hint = std::move(hint);
  return e;
}

inline CliError similar_subcommand(std::string word, std::vector<std::string> similar,
                                   UsageLine usage = kRootUsage) {
  CliError e = unrecognized(std::move(word), std::move(usage));
  e.suggested_subcommands = std::move(similar);
  e.tips = {Tip::pass_as_value};
  return e;
}

inline CliError unexpected_value(std::string value, UsageLine usage = marked()) {
  CliError e = unexpected("--help", std::move(usage));
  e.kind = ErrorKind::unexpected_value;
  e.value = std::move(value);
  return e;
}

}  // namespace quill_rig::cli::testing
