/*
 * Turns a command into a usage line held as a value, and appends such a line to styled text as a
 * separate step.
 */
#include "cli/usage.h"

namespace quill_rig::cli {

UsageLine usage_line(const Command& command) {
  UsageLine line{std::string(command.display_name()), {}, std::nullopt};
  for (const Positional& arg : command.positionals())
    line.placeholders.push_back(arg.rendering());
  for (const Command& sub : command.subcommands()) {
    // The first subcommand other than help settles it, so the placeholder appears once however
    // many there are, and not at all when help is the only one.
    if (!sub.is_help_command()) {
      line.placeholders.emplace_back("[COMMAND]");
      break;
    }
  }
  return line;
}

UsageLine marked_usage_line(const Command& command, const Flag& flag) {
  return {std::string(command.display_name()), {}, long_form(flag.long_name)};
}

void push_usage_line(term::StyledText& out, const UsageLine& line) {
  using term::Style;
  out.push(Style::usage_heading, "Usage:").push(" ").push(Style::literal, line.command_name);
  if (line.option) out.push(" ").push(Style::literal, *line.option);
  for (const std::string& placeholder : line.placeholders)
    out.push(" ").push(Style::placeholder, placeholder);
}

}  // namespace quill_rig::cli
