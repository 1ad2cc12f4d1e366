// The help text of a command, as `-h`, `--help` and `help` print it.
#pragma once

#include "cli/command.h"
#include "cli/parse_outcome.h"
#include "term/report_and_exit.h"
#include "term/style.h"

namespace quill_rig::cli {

// The help of a completed command: its about text and a blank line, if it has
// one; the titled usage line; then the sections "Commands", "Arguments" and
// "Options", each written only when it has rows, separated by blank lines.
// Ends in exactly one line feed. Nothing is wrapped: the layout is fixed.
//
//   Usage: quill_rig [COMMAND]
//
//   Commands:
//     bench
//     help   Print this message or the help of the given subcommand(s)
//
//   Options:
//     -h, --help  Print help
term::StyledText help_text(const Command& command);

// The help text as report-and-exit writes it: on standard output, with status 0.
term::Report help_report(const HelpRequest& request);

}  // namespace quill_rig::cli
