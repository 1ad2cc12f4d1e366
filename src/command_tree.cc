/*
 * Each call builds a fresh tree that the caller owns.
 */
#include "command_tree.h"

namespace quill_rig {

cli::Command declare_command_tree() {
  cli::Command root("quill_rig");
  root.subcommand(cli::Command("bench"));
  return root;
}

}  // namespace quill_rig
