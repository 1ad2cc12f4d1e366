// Usage lines: how a command is invoked, as help texts and error messages
// show it.
//
// A usage line (parse_outcome.h) is taken from a completed command as a
// value, which owns its texts, and written out as styled text when the
// message is built:
//
//   Usage: quill_rig [COMMAND]    Usage: quill_rig bench    Usage: quill_rig --help
#pragma once

#include "cli/command.h"
#include "cli/parse_outcome.h"
#include "term/style.h"

namespace quill_rig::cli {

// The titled usage line of a completed command: its display name, then each
// positional argument's rendering, then "[COMMAND]" when it has a subcommand
// besides `help`.
//   quill_rig [COMMAND]    quill_rig bench    quill_rig help [COMMAND]...
UsageLine usage_line(const Command& command);

// The usage line of an error about `flag`: the display name and the flag's
// long form, in place of the placeholders.
//   quill_rig --help
UsageLine marked_usage_line(const Command& command, const Flag& flag);

// Appends "Usage:" in usage-heading style, a space, the display name and the
// option in literal style and the placeholders in placeholder style, each
// after a space; no line feed.
void push_usage_line(term::StyledText& out, const UsageLine& line);

}  // namespace quill_rig::cli
