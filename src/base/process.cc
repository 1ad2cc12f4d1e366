#include "base/process.h"

#include <signal.h>

namespace quill_rig {

namespace {

int saved_argc = 0;
char** saved_argv = nullptr;
thread_local const char* thread_name = nullptr;

// glibc calls .init_array entries with the same argc, argv and envp as main.
void prepare_process(int argc, char** argv, char**) {
  saved_argc = argv != nullptr ? argc : 0;
  saved_argv = argv;
  thread_name = "main";
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

[[gnu::used,
  gnu::section(".init_array")]] void (*const prepare_process_entry)(int, char**,
                                                                    char**) = prepare_process;

}  // namespace

std::span<char* const> process_arguments() {
  return {saved_argv, static_cast<std::size_t>(saved_argc)};
}

const char* current_thread_name() {
  return thread_name != nullptr ? thread_name : "<unnamed>";
}

}  // namespace quill_rig
