// Preparing the process, which `main` does first.
//
//   int main(int argc, char** argv) {
//     prepare_process();
//     return run({argv, static_cast<std::size_t>(argc)});
//   }
#pragma once

namespace quill_rig {

// Ignores the broken-pipe signal, so that a write into a pipe whose reader has
// gone fails with EPIPE (which the writers handle) instead of killing the
// process, and names the calling thread "main". Call it on the main thread
// before anything is written.
void prepare_process();

// The name of the calling thread: "main" on the main thread once the process
// is prepared.
const char* current_thread_name();

}  // namespace quill_rig
