// Exit statuses of the program.
#pragma once

namespace quill_rig {

enum ExitStatus : int {
  kExitSuccess = 0,    // a command ran, or help was printed
  kExitUsage = 2,      // a command-line error was reported
  kExitAbnormal = 101  // the program stopped abnormally
};

}  // namespace quill_rig
