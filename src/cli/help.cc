#include "cli/help.h"

#include <algorithm>
#include <vector>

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
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void push_padding(StyledText& out, std::size_t column, std::size_t width) {
  static constexpr std::string_view kSpaces = "                                ";
  std::size_t n = column + kGap - width;
  for (; n > kSpaces.size(); n -= kSpaces.size())
    out.push(kSpaces);
  out.push(kSpaces.substr(0, n));
}

class Sections {
 public:
  explicit Sections(StyledText& out) : out_(out) {}

  // Starts a section; every section but the first follows a blank line.
  void heading(std::string_view title) {
    if (written_) out_.push("\n\n");
    written_ = true;
    out_.push(Style::heading, title).push("\n");
  }

 private:
  StyledText& out_;
  bool written_ = false;
};

void push_command_rows(StyledText& out, const Command& command) {
  const std::vector<Command>& subs = command.subcommands();
  // By display order, then by name; inserting after equals keeps it stable.
  std::vector<const Command*> rows;
  rows.reserve(subs.size());
  const auto before = [](const Command* a, const Command* b) {
    if (a->display_order() != b->display_order()) return a->display_order() < b->display_order();
    return a->name() < b->name();
  };
  std::size_t column = kMinNameWidth;
  for (const Command& sub : subs) {
    rows.insert(std::upper_bound(rows.begin(), rows.end(), &sub, before), &sub);
    column = std::max(column, display_width(sub.name()));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.push("\n");
    out.push(kIndent).push(Style::literal, rows[i]->name());
    push_padding(out, column, display_width(rows[i]->name()));
    out.push(rows[i]->about_text());
  }
}

void push_argument_rows(StyledText& out, std::span<const Positional> args) {
  std::size_t column = kMinNameWidth;
  for (const Positional& arg : args)
    column = std::max(column, display_width(arg.rendering()));
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out.push("\n");
    const std::string rendering = args[i].rendering();
    out.push(kIndent).push(Style::placeholder, rendering);
    push_padding(out, column, display_width(rendering));
    out.push(args[i].help);
  }
}

void push_option_rows(StyledText& out, std::span<const Flag> flags) {
  // Long forms are counted with their two dashes.
  std::size_t column = kMinNameWidth;
  for (const Flag& flag : flags)
    column = std::max(column, 2 + display_width(flag.long_name));
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const Flag& flag = flags[i];
    const char short_form[] = {'-', flag.short_name};
    std::string long_form;
    long_form.append("--").append(flag.long_name);
    if (i > 0) out.push("\n");
    out.push(kIndent).push(Style::literal, std::string_view(short_form, 2)).push(", ");
    out.push(Style::literal, long_form);
    push_padding(out, column, display_width(long_form));
    out.push(flag.help);
  }
}

}  // namespace

StyledText help_text(const Command& command) {
  // The template "{before-help}{about-with-newline}\n{usage-heading} {usage}
  // \n\n{all-args}{after-help}", then trimmed; no command has a before-help
  // or after-help text.
  StyledText expanded;
  expanded.reserve(512);
  if (!command.about_text().empty()) expanded.push(command.about_text()).push("\n");
  expanded.push("\n").push(Style::usage_heading, "Usage:").push(" ");
  push_usage_body(expanded, command);
  expanded.push("\n\n");

  Sections sections(expanded);
  const auto& subs = command.subcommands();
  if (std::any_of(subs.begin(), subs.end(),
                  [](const Command& c) { return !c.is_help_command(); })) {
    sections.heading("Commands:");
    push_command_rows(expanded, command);
  }
  if (!command.positionals().empty()) {
    sections.heading("Arguments:");
    push_argument_rows(expanded, command.positionals());
  }
  if (!command.flags().empty()) {
    sections.heading("Options:");
    push_option_rows(expanded, command.flags());
  }

  // Trimmed as written with colour: a style sequence at either end is not
  // whitespace. Without an about text this drops the template's first line
  // feed, so the text starts with "Usage:".
  expanded.trim().push("\n");
  return expanded;
}

}  // namespace quill_rig::cli
