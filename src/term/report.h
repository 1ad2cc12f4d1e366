// Writing a finished help text or error message and ending the process.
#pragma once

#include "term/style.h"

namespace quill_rig::term {

enum class ColorChoice { automatic, always, never };

// What the command line ends with when it does not run a command.
struct Report {
  enum class Kind { help, error };
  Kind kind;
  StyledText text;
  ColorChoice color = ColorChoice::automatic;
};

// Writes `report` to standard output (help) or standard error (error), with or
// without escape sequences as the colour decision says, ignoring failures;
// then ends the process with status 0 (help) or 2 (error) at once, tearing
// nothing down.
[[noreturn]] void report_and_exit(const Report& report);

}  // namespace quill_rig::term
