#include "base/process.h"

#include <signal.h>

namespace quill_rig {

namespace {
thread_local const char* thread_name = nullptr;
}  // namespace

void prepare_process() {
  thread_name = "main";
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // A file-size limit, like a broken pipe, fails the write, which the
  // writer reports, rather than killing the process.
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

const char* current_thread_name() {
  return thread_name != nullptr ? thread_name : "<unnamed>";
}

}  // namespace quill_rig
