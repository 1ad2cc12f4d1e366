// Runs a program as a child process with a controlled argument vector,
// environment and standard streams, and collects what it wrote.
#pragma once

#include <string>
#include <vector>

namespace quill_rig::testing {

// What a standard stream of the child is connected to.
enum class Stream {
  capture,      // a pipe read by the parent
  closed,       // the descriptor is not open
  dev_full,     // /dev/full: every write fails with ENOSPC
  broken_pipe,  // a pipe whose reader has gone: every write fails with EPIPE
  terminal,     // a pseudo-terminal (raw mode) whose output is collected
};

struct RunOptions {
  // The whole argument vector, program path included; may be empty.
  std::vector<std::string> argv;
  // The whole environment, as "NAME=value"; nothing is inherited.
  std::vector<std::string> env;
  Stream out = Stream::capture;
  Stream err = Stream::capture;
  // When false the child starts with the broken-pipe signal ignored.
  bool default_sigpipe = true;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, when the child exited
  int signal = 0;   // the signal that ended the child, if one did
};

RunResult run(const std::string& program, const RunOptions& options);

// The program under test.
std::string quill_rig_binary();

}  // namespace quill_rig::testing
