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
}

const char* current_thread_name() {
  return thread_name != nullptr ? thread_name : "<unnamed>";
}

}  // namespace quill_rig
