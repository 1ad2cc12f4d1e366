// Process-level state prepared before `main` runs.
//
// At start-up the broken-pipe signal is ignored, so that a write into a pipe
// whose reader has gone fails with EPIPE (which the writers handle) instead of
// killing the process; the main thread is named "main"; and the argument
// vector is recorded, so that `main` needs no parameters.
#pragma once

#include <span>

namespace quill_rig {

// The process's argument vector as the kernel gave it, program path first.
// The bytes are raw: no encoding is assumed.
std::span<char* const> process_arguments();

// The name of the calling thread: "main" on the main thread.
const char* current_thread_name();

}  // namespace quill_rig
