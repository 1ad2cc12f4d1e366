#include "cli/error.h"

#include "cli/usage.h"

namespace quill_rig::cli {

namespace {

using term::Style;
using term::StyledText;

CliError record(ErrorKind kind, const Command& command, StyledText usage) {
  CliError error;
  error.kind = kind;
  error.usage = std::move(usage);
  error.help_hint = command.help_hint();
  return error;
}

std::string long_form(const Flag& flag) {
  return std::string("--").append(flag.long_name);
}

// "  tip: a similar subcommand exists: 'bench'", or for several names
// "  tip: some similar subcommands exist: 'bench', 'help'".
void push_suggestion_tip(StyledText& out, std::string_view what,
                         const std::vector<std::string>& names) {
  out.push("  ").push(Style::valid, "tip:");
  if (names.size() == 1) {
    out.push(" a similar ").push(what).push(" exists: ");
  } else {
    out.push(" some similar ").push(what).push("s exist: ");
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push(", ");
    out.push("'").push(Style::valid, names[i]).push("'");
  }
}

void push_tip(StyledText& out, Tip tip, const CliError& error) {
  switch (tip) {
    case Tip::remove_escape:
      out.push("subcommand '").push(Style::valid, error.argument);
      out.push("' exists; to use it, remove the '").push(Style::invalid, "--").push("' before it");
      return;
    case Tip::pass_as_value:
      out.push("to pass '").push(Style::invalid, error.subcommand).push("' as a value, use '");
      // The command line in one span of the valid style, pushed in its parts.
      out.push(term::start_sequence(Style::valid)).push(error.command_name).push(" -- ");
      out.push(error.subcommand).push(term::reset_sequence(Style::valid)).push("'");
      return;
  }
}

}  // namespace

CliError unexpected_argument(const Command& command, std::string argument) {
  CliError error = record(ErrorKind::unexpected_argument, command, titled_usage_line(command));
  error.argument = std::move(argument);
  return error;
}

CliError unexpected_argument(const Command& command, std::string argument, const Flag& similar) {
  CliError error =
      record(ErrorKind::unexpected_argument, command, marked_usage_line(command, similar));
  error.argument = std::move(argument);
  error.suggested_argument = long_form(similar);
  return error;
}

CliError escaped_subcommand(const Command& command, std::string word) {
  CliError error = record(ErrorKind::unexpected_argument, command, titled_usage_line(command));
  error.argument = std::move(word);
  error.tips.push_back(Tip::remove_escape);
  return error;
}

CliError unrecognized_subcommand(const Command& command, std::string word) {
  CliError error = record(ErrorKind::unrecognized_subcommand, command, titled_usage_line(command));
  error.subcommand = std::move(word);
  return error;
}

CliError unrecognized_subcommand(const Command& command, std::string word,
                                 std::vector<std::string> similar) {
  CliError error = unrecognized_subcommand(command, std::move(word));
  error.suggested_subcommands = std::move(similar);
  error.command_name = command.display_name();
  error.tips.push_back(Tip::pass_as_value);
  return error;
}

CliError unexpected_value(const Command& command, const Flag& flag, std::string value) {
  CliError error = record(ErrorKind::unexpected_value, command, marked_usage_line(command, flag));
  error.argument = long_form(flag);
  error.value = std::move(value);
  return error;
}

StyledText message(const CliError& error) {
  StyledText out;
  out.reserve(512);  // the longest message, with both tips, fits
  out.push(Style::error, "error:").push(" ");
  switch (error.kind) {
    case ErrorKind::unexpected_argument:
      out.push("unexpected argument '").push(Style::invalid, error.argument).push("' found");
      break;
    case ErrorKind::unrecognized_subcommand:
      out.push("unrecognized subcommand '").push(Style::invalid, error.subcommand).push("'");
      break;
    case ErrorKind::unexpected_value:
      out.push("unexpected value '").push(Style::invalid, error.value).push("' for '");
      out.push(Style::literal, error.argument).push("' found; no more were expected");
      break;
  }

  const bool subcommand_tip = !error.suggested_subcommands.empty();
  if (subcommand_tip) {
    out.push("\n\n");
    push_suggestion_tip(out, "subcommand", error.suggested_subcommands);
  }
  if (error.suggested_argument) {
    out.push(subcommand_tip ? "\n" : "\n\n");
    push_suggestion_tip(out, "argument", {*error.suggested_argument});
  }
  if (!error.tips.empty()) {
    if (!subcommand_tip && !error.suggested_argument) out.push("\n");
    for (const Tip tip : error.tips) {
      out.push("\n  ").push(Style::valid, "tip:").push(" ");
      push_tip(out, tip, error);
    }
  }
  if (!error.usage.empty()) out.push("\n\n").push(error.usage);
  if (error.help_hint) {
    out.push("\n\nFor more information, try '").push(Style::literal, *error.help_hint).push("'.\n");
  } else {
    out.push("\n");
  }
  return out;
}

}  // namespace quill_rig::cli
