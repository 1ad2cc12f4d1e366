// Writing a finished help text or error message and ending the process.
//
// `report_and_exit` is the one way the command line ends without running a
// command. Its parts are exposed as pure functions, and it writes what they
// give, so that its bytes can be checked without ending a process:
//
//   std::string bytes = report_bytes(report, /*color=*/false);
#pragma once

#include <string>

#include "term/color_choice.h"
#include "term/style.h"

namespace quill_rig::term {

// What the command line ends with when it does not run a command.
struct Report {
  enum class Kind { help, error };
  Kind kind;
  StyledText text;
  ColorChoice color = ColorChoice::automatic;
};

// The descriptor a report goes to: standard output for help, standard error
// for an error.
int report_fd(Report::Kind kind);

// The exit status after a report: 0 for help, 2 for an error.
int report_status(Report::Kind kind);

// The bytes written for `report`: its text with every escape sequence in place
// when `color` is on, through a fresh strip filter when it is off.
std::string report_bytes(const Report& report, bool color);

// Writes `report_bytes(report, color)` to the report's stream, `color` being
// the colour decision for that stream, in one write that holds the stream's
// lock; ignores any failure of the write. Then ends the process with the
// report's status through `exit`: the atexit handlers and the destructors of
// static objects run, but nothing on the stack is released (the executor, its
// running task and what they hold stay as they are). Both streams are
// unbuffered, so nothing is left to flush.
[[noreturn]] void report_and_exit(const Report& report);

}  // namespace quill_rig::term
