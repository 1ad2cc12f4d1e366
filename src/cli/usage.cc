#include "cli/usage.h"

namespace quill_rig::cli {

using term::Style;

void push_usage_body(term::StyledText& out, const Command& command) {
  // The body starts with the name's style sequence and ends with a span, so
  // it has no surrounding whitespace to trim.
  out.push(Style::literal, command.display_name());
  for (const Positional& arg : command.positionals()) {
    out.push(" ").push(Style::placeholder, arg.rendering());
  }
  for (const Command& sub : command.subcommands()) {
    if (!sub.is_help_command()) {
      out.push(" ").push(Style::placeholder, "[COMMAND]");
      break;
    }
  }
}

term::StyledText titled_usage_line(const Command& command) {
  term::StyledText out;
  out.reserve(64);
  out.push(Style::usage_heading, "Usage:").push(" ");
  push_usage_body(out, command);
  return out;
}

term::StyledText marked_usage_line(const Command& command, const Flag& flag) {
  std::string long_form;
  long_form.append("--").append(flag.long_name);
  term::StyledText out;
  out.reserve(64);
  out.push(Style::usage_heading, "Usage:").push(" ");
  out.push(Style::literal, command.display_name()).push(" ").push(Style::literal, long_form);
  return out;
}

}  // namespace quill_rig::cli
