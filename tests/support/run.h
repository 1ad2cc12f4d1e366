// Runs a program as a child process with a controlled argument vector,
// environment and standard streams, and collects what it wrote.
#pragma once

#include <sys/types.h>

#include <functional>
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
  // A pipe whose write end is non-blocking, with `pipe_room` bytes free, that
  // the parent starts to read only once the child sleeps in poll(2), waiting
  // for room, or has closed it: a write finds the room taken and fails with
  // EAGAIN, however long the child takes to come to it.
  nonblocking_pipe,
  // A file, with the child's file-size limit at 0 (and the signal of a
  // file grown past it at its default): every write fails with EFBIG.
  size_limited_file,
  // A pipe read by the parent on which every write(2) of the child returns
  // 0 and writes nothing (a seccomp filter). The child exits with status
  // 125 where the kernel or an emulator refuses the filter.
  zero_writes,
};

struct RunOptions {
  // The whole argument vector, program path included; may be empty, except
  // under an emulator (see `runs_under_emulator`).
  std::vector<std::string> argv = {};
  // The whole environment, as "NAME=value"; nothing is inherited.
  std::vector<std::string> env = {};
  Stream out = Stream::capture;
  Stream err = Stream::capture;
  // When false the child starts with the broken-pipe signal ignored.
  bool default_sigpipe = true;
  // Signals the child starts with ignored, and blocked, as a program
  // inherits them across exec from whoever starts it.
  std::vector<int> ignored_signals = {};
  std::vector<int> blocked_signals = {};
  // The child's working directory; empty: the parent's.
  std::string cwd = {};
  // The child's stack size limit (soft and hard) in bytes; 0: the parent's.
  unsigned long stack_limit = 0;
  // The child's data limit (heap and private mappings) in bytes; 0: the parent's.
  unsigned long data_limit = 0;
  // The data limit is the soft one only: the child may raise it again.
  bool data_limit_soft_only = false;
  // A program of the build machine (objcopy, addr2line): never emulated.
  bool build_machine_tool = false;
  // Free bytes in a non-blocking pipe; 0: the whole pipe (64 KiB).
  std::size_t pipe_room = 0;
  // The child's descriptor limit is 0 (RLIMIT_NOFILE): it keeps the
  // descriptors it has but can open none, and poll(2) fails with EINVAL.
  bool no_new_descriptors = false;
  // Called with the child's pid when its first bytes on standard error arrive.
  std::function<void(pid_t)> on_first_err = nullptr;
  // When the streams are still open this long (the child, or any process it
  // left in its process group, holds them), every process of the group is
  // killed and the result says so; 0: no limit.
  int timeout_ms = 0;
  // No directory can be made: mkdir fails with EROFS, as in a read-only
  // /tmp (a seccomp filter). The child exits with status 125 where the
  // kernel or an emulator refuses the filter.
  bool no_new_directories = false;
  // kill(2) fails with EPERM (a seccomp filter), with status 125 as above.
  bool no_kill = false;
  // memfd_create(2) fails with ENOSYS, as where the kernel has none (a
  // seccomp filter), with status 125 as above.
  bool no_memfd = false;
  // The child's file-size limit (soft and hard) in bytes, with the signal
  // of a file grown past it as the child inherits it; 0: the parent's.
  unsigned long file_size_limit = 0;
  // The child's address-space limit (soft and hard) in bytes, which it
  // cannot raise: root's child starts without CAP_SYS_RESOURCE, as an
  // ordinary user does; 0: the parent's.
  unsigned long address_space_limit = 0;
  // The child sees this directory at /usr/lib/debug, in a private mount
  // namespace of its own, and nothing of the machine's own debug files. An
  // ordinary user's child gets the namespace inside a user namespace, which
  // maps the caller to itself; where /usr/lib/debug does not exist, an empty
  // one is laid over /usr/lib there. Nothing changes outside the child. Where
  // the kernel denies a step (a chroot denies user namespaces), the child
  // exits with status `kNoPrivateMounts`, the step and its error on its
  // standard error.
  std::string private_debug_dir = {};
};

// The status of a child that could not have its private debug directory.
constexpr int kNoPrivateMounts = 124;

// Gives the calling process the namespace of `RunOptions::private_debug_dir`
// with `dir` at /usr/lib/debug (`layer`, when given, a directory whose empty
// debug/ is laid over /usr/lib first), or ends it with `kNoPrivateMounts`.
// For the entry of an emulated child (support/debug_dir_entry.cc).
void enter_private_debug_dir(const char* dir, const char* layer);

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, when the child exited
  int signal = 0;   // the signal that ended the child, if one did
  bool timed_out = false;
  int elapsed_ms = 0;  // from the start until both streams closed
  // The peak resident set of the child, or of a process it waited for.
  long max_rss_kib = 0;
};

// Starts `program` as `options` say, waits for it and returns what it wrote.
// Every child process of the tests starts here. In a cross build the program
// is started through the build's emulator, which passes it the same argument
// vector, environment and descriptors.
RunResult run(const std::string& program, const RunOptions& options);

// True in a cross build, whose programs run under an emulator: it cannot
// start a program with an empty argument vector.
bool runs_under_emulator();

// The program under test.
std::string quill_rig_binary();

// Runs the program under test; `options.argv` starts with its program path:
//
//   RunResult r = run_quill_rig({.argv = {"quill_rig", "bench"}, .out = Stream::closed});
RunResult run_quill_rig(const RunOptions& options);

}  // namespace quill_rig::testing
