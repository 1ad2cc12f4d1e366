// Test helper: an emulated child's way into a /usr/lib/debug of its own where
// it has no privilege for a mount namespace. The build machine's unshare(1)
// has made a user namespace for it (which no emulated process may make:
// support/run.cc says why), keeping the namespace's privilege; this program,
// emulated, lays the directory there and starts the program without it.
//
//   debug_dir_entry DIR LAYER PROGRAM ARG...
//
// shows DIR at /usr/lib/debug as `RunOptions::private_debug_dir` says (LAYER,
// unless empty, laid over /usr/lib first), then runs PROGRAM with the
// argument vector ARG... and this environment. A step denied ends it with
// `kNoPrivateMounts`, as in run.cc.
#include <sys/prctl.h>
#include <unistd.h>

#include "support/run.h"

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  quill_rig::testing::enter_private_debug_dir(argv[1], argv[2][0] != '\0' ? argv[2] : nullptr);
  // The privilege was the mounts' alone: the program has none, as outside.
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) return 2;
  ::execv(argv[3], argv + 4);
  return 127;
}
