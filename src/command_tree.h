// The program's command tree, declared once for the program, its end-to-end
// tests and the fuzz targets: a command added here is seen by all of them.
#pragma once

#include "cli/command.h"

namespace quill_rig {

// The root `quill_rig` with its one subcommand `bench`, not yet completed:
// the parse completes it.
cli::Command declare_command_tree();

}  // namespace quill_rig
