// The cli library's own tree for its unit tests: the root quill_rig with one
// subcommand, bench, which has none. The program's tree (src/command_tree.cc)
// is tested where the program is, in tests/, so that a command added to it
// changes no test of the library. error_records.h holds the records that
// the parse of this tree builds.
#pragma once

#include "cli/command.h"

namespace quill_rig::cli::testing {

inline Command small_tree() {
  Command root("quill_rig");
  root.subcommand(Command("bench"));
  return root;
}

}  // namespace quill_rig::cli::testing
