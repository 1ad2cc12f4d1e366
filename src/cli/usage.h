// Usage lines: how a command is invoked, as help texts and error messages
// show it.
#pragma once

#include "cli/command.h"
#include "term/style.h"

namespace quill_rig::cli {

// Appends the usage body of a completed command: its display name in literal
// style, then each positional argument's rendering, then "[COMMAND]" when it
// has a subcommand besides `help`; placeholders in placeholder style.
//   quill_rig [COMMAND]    quill_rig bench    quill_rig help [COMMAND]...
void push_usage_body(term::StyledText& out, const Command& command);

// "Usage:" in usage-heading style, a space and the usage body; no line feed.
term::StyledText titled_usage_line(const Command& command);

// The usage line of an error about `flag`: "Usage:", a space, the display
// name and the flag's long form, each in literal style.
//   Usage: quill_rig --help
term::StyledText marked_usage_line(const Command& command, const Flag& flag);

}  // namespace quill_rig::cli
