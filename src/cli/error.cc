#include "cli/error.h"

#include <span>

#include "cli/usage.h"

namespace quill_rig::cli {

namespace {

using term::Style;
using term::StyledText;

// "  tip: a similar subcommand exists: 'bench'", or for several names
// "  tip: some similar subcommands exist: 'bench', 'help'".
void push_suggestion_tip(StyledText& out, std::string_view what,
                         std::span<const std::string> names) {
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
      out.push(" subcommand '").push(Style::valid, error.argument);
      out.push("' exists; to use it, remove the '").push(Style::invalid, "--").push("' before it");
      return;
    case Tip::pass_as_value:
      out.push(" to pass '").push(Style::invalid, error.subcommand).push("' as a value, use '");
      // The command line as one span of the valid style, pushed in its parts
      // rather than joined into a string of its own first.
      out.push(term::start_sequence(Style::valid)).push(error.usage.command_name).push(" -- ");
      out.push(error.subcommand).push(term::reset_sequence(Style::valid)).push("'");
      return;
  }
}

}  // namespace

StyledText message(const CliError& error) {
  StyledText out;
  // Room for the longest message at once, so that it never grows as it is
  // written.
  out.reserve(512);
  out.push(Style::error, "error:");
  switch (error.kind) {
    case ErrorKind::unexpected_argument:
      out.push(" unexpected argument '").push(Style::invalid, error.argument).push("' found");
      break;
    case ErrorKind::unrecognized_subcommand:
      out.push(" unrecognized subcommand '").push(Style::invalid, error.subcommand).push("'");
      break;
    case ErrorKind::unexpected_value:
      out.push(" unexpected value '").push(Style::invalid, error.value).push("' for '");
      out.push(Style::literal, error.argument).push("' found; no more were expected");
      break;
  }

  // The tips form one block after a blank line.
  const bool subcommand_tip = !error.suggested_subcommands.empty();
  if (subcommand_tip) {
    out.push("\n\n");
    push_suggestion_tip(out, "subcommand", error.suggested_subcommands);
  }
  if (error.suggested_argument) {
    out.push(subcommand_tip ? "\n" : "\n\n");
    push_suggestion_tip(out, "argument", {&*error.suggested_argument, 1});
  }
  if (!error.tips.empty()) {
    if (!subcommand_tip && !error.suggested_argument) out.push("\n");
    for (const Tip tip : error.tips) {
      out.push("\n  ").push(Style::valid, "tip:");
      push_tip(out, tip, error);
    }
  }
  out.push("\n\n");
  push_usage_line(out, error.usage);
  if (error.help_hint) {
    out.push("\n\nFor more information, try '").push(Style::literal, *error.help_hint).push("'.\n");
  } else {
    out.push("\n");
  }
  return out;
}

term::Report error_report(const CliError& error) {
  // No command sets a colour choice for its errors: the decision is left to
  // the stream.
  return {term::Report::Kind::error, message(error), term::ColorChoice::automatic};
}

}  // namespace quill_rig::cli
