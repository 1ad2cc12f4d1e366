#include "cli/help.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "cli/usage.h"

namespace quill_rig::cli {

namespace {

using term::Style;
using term::StyledText;

constexpr std::string_view kIndent = "  ";
constexpr std::size_t kMinNameWidth = 2;
constexpr std::size_t kGap = 2;

// Every character counts one column.
std::size_t display_width(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return !utf8::is_continuation(static_cast<unsigned char>(c));
  }));
}

// One row of a section: the name column, padded to `column`, then the help.
void push_row(StyledText& out, std::size_t column, Style style, std::string_view name,
              std::string_view help) {
  out.push(kIndent).push(style, name).push_spaces(column + kGap - display_width(name));
  out.push(help).push("\n");
}

void push_command_rows(StyledText& out, const Command& command) {
  // By display order, then by name; inserting after equals keeps the order
  // of declaration.
  const auto before = [](const Command* a, const Command* b) {
    if (a->display_order() != b->display_order()) return a->display_order() < b->display_order();
    return a->name() < b->name();
  };
  std::vector<const Command*> rows;
  std::size_t column = kMinNameWidth;
  for (const Command& sub : command.subcommands()) {
    rows.insert(std::upper_bound(rows.begin(), rows.end(), &sub, before), &sub);
    column = std::max(column, display_width(sub.name()));
  }
  for (const Command* sub : rows)
    push_row(out, column, Style::literal, sub->name(), sub->about_text());
}

void push_argument_rows(StyledText& out, std::span<const Positional> args) {
  std::size_t column = kMinNameWidth;
  for (const Positional& arg : args)
    column = std::max(column, display_width(arg.rendering()));
  for (const Positional& arg : args)
    push_row(out, column, Style::placeholder, arg.rendering(), arg.help);
}

void push_option_rows(StyledText& out, std::span<const Flag> flags) {
  // Only the long forms make the column: "-h, " stands before each of them.
  std::size_t column = kMinNameWidth;
  for (const Flag& flag : flags)
    column = std::max(column, display_width(long_form(flag.long_name)));
  for (const Flag& flag : flags) {
    const char short_form[] = {'-', flag.short_name};
    out.push(kIndent).push(Style::literal, std::string_view(short_form, 2)).push(", ");
    const std::string long_name = long_form(flag.long_name);
    out.push(Style::literal, long_name).push_spaces(column + kGap - display_width(long_name));
    out.push(flag.help).push("\n");
  }
}

}  // namespace

StyledText help_text(const Command& command) {
  StyledText out;
  // Room for the longest help text at once, so that it never grows as it is
  // written.
  out.reserve(512);
  if (!command.about_text().empty()) out.push(command.about_text()).push("\n\n");
  push_usage_line(out, usage_line(command));
  out.push("\n");

  const auto& subs = command.subcommands();
  if (std::any_of(subs.begin(), subs.end(),
                  [](const Command& c) { return !c.is_help_command(); })) {
    out.push("\n").push(Style::heading, "Commands:").push("\n");
    push_command_rows(out, command);
  }
  if (!command.positionals().empty()) {
    out.push("\n").push(Style::heading, "Arguments:").push("\n");
    push_argument_rows(out, command.positionals());
  }
  if (!command.flags().empty()) {
    out.push("\n").push(Style::heading, "Options:").push("\n");
    push_option_rows(out, command.flags());
  }

  // No blank line or space at either end, whatever the about text or the
  // last row holds; a style sequence is not whitespace.
  out.trim().push("\n");
  return out;
}

term::Report help_report(const HelpRequest& request) {
  return {term::Report::Kind::help, help_text(request.command), term::ColorChoice::automatic};
}

}  // namespace quill_rig::cli
