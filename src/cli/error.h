// The message a command-line error (parse_outcome.h) becomes. `message` lays
// it out:
//
//   error: unrecognized subcommand 'bnch'
//
//     tip: a similar subcommand exists: 'bench'
//     tip: to pass 'bnch' as a value, use 'quill_rig -- bnch'
//
//   Usage: quill_rig [COMMAND]
//
//   For more information, try '--help'.
#pragma once

#include "cli/parse_outcome.h"
#include "term/report_and_exit.h"
#include "term/style.h"

namespace quill_rig::cli {

// The finished message, ending in exactly one line feed.
term::StyledText message(const CliError& error);

// The message as report-and-exit writes it: on standard error, with status 2,
// coloured as that stream's colour decision says.
term::Report error_report(const CliError& error);

}  // namespace quill_rig::cli
