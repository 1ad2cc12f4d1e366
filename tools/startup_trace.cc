// Runs one command under ptrace with a breakpoint at each address that
// ADDRESSES lists (one hexadecimal address a line: the start of every
// function and input section of the program's code), and prints each
// address the first time the command reaches it, in that order, one a
// line: the code start-up enters, for tools/startup_order.py to map to the
// program's input sections.
//
//   startup_trace [--no-vdso] ADDRESSES PROGRAM ARGS...
//
// --no-vdso hides the vDSO from the command's C library, as an emulator
// without one does, for a trace to compare with one under it.
//
// Each breakpoint is removed when hit, so the command stops once for each
// function it enters and runs at full speed in between: the vDSO's clock
// read, which a single-stepped program can retry for as long as the clock
// moves on, is never stepped. A command that stops more often than every
// breakpoint and a bounded number of signals allow, or runs longer than
// its CPU time limit, is ended with a message. Children (the stack trace's
// reader, made by fork) run untraced, their breakpoints removed. The
// command runs with the environment of this process and its standard
// input, output and error on /dev/null.
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

// CPU seconds for the command: start-up takes milliseconds, so this ends
// only a command that loops, whatever the machine's load.
constexpr rlim_t kCpuSeconds = 60;
// Stops that are not a breakpoint (signals, children): start-up has none
// but the stack trace's reader and its end.
constexpr long kOtherStops = 10000;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "startup_trace: %s\n", what.c_str());
  std::exit(1);
}

std::string error_text(const char* call) {
  return std::string(call) + ": " + std::strerror(errno);
}

// The code as the program maps it, from the lowest breakpoint to the
// highest, read and written through /proc/PID/mem.
struct Code {
  unsigned long long start = 0;
  std::vector<unsigned char> bytes;
};

// Reads CODE's bytes from the program, or writes them to it: false, with
// errno set, where the system does not allow it.
bool transfer(pid_t pid, Code& code, bool write) {
  const std::string path = "/proc/" + std::to_string(pid) + "/mem";
  const int fd = open(path.c_str(), write ? O_WRONLY : O_RDONLY);
  if (fd < 0) return false;
  const auto size = static_cast<ssize_t>(code.bytes.size());
  const auto at = static_cast<off_t>(code.start);
  const bool done = (write ? pwrite(fd, code.bytes.data(), code.bytes.size(), at)
                           : pread(fd, code.bytes.data(), code.bytes.size(), at)) == size;
  const int error = errno;
  close(fd);
  errno = error;
  return done;
}

// Where the system lets no program be traced (ptrace denied, the code not
// to be written): the caller says so and goes without.
[[noreturn]] void cannot_trace(const std::string& why) {
  fail("cannot trace here: " + why);
}

// Makes the vDSO's entry of the auxiliary vector, past the arguments and
// the environment on the stack of a program just started, one to ignore.
void hide_vdso(pid_t pid) {
  user_regs_struct regs;
  if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) fail(error_text("ptrace(PTRACE_GETREGS)"));
  const std::string path = "/proc/" + std::to_string(pid) + "/mem";
  const int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) fail(error_text("open"));
  auto word = [&](unsigned long long at) {
    unsigned long long value = 0;
    if (pread(fd, &value, sizeof value, static_cast<off_t>(at)) != sizeof value)
      fail("reading the program's stack: " + error_text("pread"));
    return value;
  };
  unsigned long long at = regs.rsp + 8 * (word(regs.rsp) + 2);  // past argc, argv and its null
  while (word(at) != 0)
    at += 8;  // past the environment
  for (at += 8; word(at) != AT_NULL; at += 16) {
    if (word(at) != AT_SYSINFO_EHDR) continue;
    const unsigned long long ignore = AT_IGNORE;
    if (pwrite(fd, &ignore, sizeof ignore, static_cast<off_t>(at)) != sizeof ignore)
      fail("writing the program's stack: " + error_text("pwrite"));
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const bool no_vdso = argc > 1 && std::strcmp(argv[1], "--no-vdso") == 0;
  if (no_vdso) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_trace [--no-vdso] ADDRESSES PROGRAM ARGS...\n");
    return 2;
  }
  std::map<unsigned long long, unsigned char> breakpoints;
  if (FILE* list = std::fopen(argv[1], "r")) {
    for (unsigned long long address; std::fscanf(list, "%llx", &address) == 1;)
      breakpoints.emplace(address, 0);
    std::fclose(list);
  }
  if (breakpoints.empty()) fail(std::string("no addresses in ") + argv[1]);

  const pid_t pid = fork();
  if (pid < 0) fail(error_text("fork"));
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    const rlimit cpu{kCpuSeconds, kCpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    execve(argv[2], argv + 2, environ);
    _exit(127);
  }
  int status;
  if (waitpid(pid, &status, 0) != pid) fail(error_text("waitpid"));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 126) {
    // A container's seccomp filter, say.
    cannot_trace("ptrace denied: PTRACE_TRACEME failed");
  }
  if (!WIFSTOPPED(status)) fail(std::string("cannot run ") + argv[2]);
  // The program goes when this does; its children are caught to be let go.
  if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_EXITKILL | PTRACE_O_TRACEFORK) != 0) {
    cannot_trace(error_text("ptrace(PTRACE_SETOPTIONS)"));
  }

  if (no_vdso) hide_vdso(pid);
  Code original{breakpoints.begin()->first, {}};
  original.bytes.resize(breakpoints.rbegin()->first - original.start + 1);
  if (!transfer(pid, original, false))
    cannot_trace("reading the program's code: " + error_text("pread"));
  Code patched = original;
  for (auto& [address, byte] : breakpoints) {
    byte = original.bytes[address - original.start];
    patched.bytes[address - original.start] = 0xcc;  // int3
  }
  if (!transfer(pid, patched, true))
    cannot_trace("writing the program's code: " + error_text("pwrite"));

  std::vector<unsigned long long> order;
  long other_stops = 0;
  for (int signal = 0;;) {
    // A signal the program gets is passed on as it goes on.
    if (ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal))) != 0)
      fail(error_text("ptrace(PTRACE_CONT)"));
    signal = 0;
    pid_t stopped;
    // A child, at its first stop, runs on untraced as it was; the program
    // runs meanwhile until it stops.
    while ((stopped = waitpid(-1, &status, __WALL)) != pid) {
      if (stopped < 0) fail(error_text("waitpid"));
      if (WIFSTOPPED(status)) {
        if (!transfer(stopped, original, true))
          fail("restoring a child's code: " + error_text("pwrite"));
        ptrace(PTRACE_DETACH, stopped, nullptr, nullptr);
      }
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    const int stop = WSTOPSIG(status);
    const bool event = status >> 16 != 0;  // a fork's, which passes nothing on
    if (stop == SIGTRAP && !event) {
      user_regs_struct regs;
      if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0)
        fail(error_text("ptrace(PTRACE_GETREGS)"));
      const auto hit = breakpoints.find(regs.rip - 1);
      if (hit != breakpoints.end()) {
        // Back to the instruction as it was, to run now and never stop again.
        const unsigned long long address = hit->first;
        order.push_back(address);
        Code one{address, {hit->second}};
        if (!transfer(pid, one, true)) fail("removing a breakpoint: " + error_text("pwrite"));
        breakpoints.erase(hit);
        regs.rip = address;
        if (ptrace(PTRACE_SETREGS, pid, nullptr, &regs) != 0)
          fail(error_text("ptrace(PTRACE_SETREGS)"));
        continue;
      }
    }
    if (stop == SIGXCPU) {
      fail("ended " + std::string(argv[2]) + " after " + std::to_string(kCpuSeconds) +
           " s of CPU time without exiting");
    }
    if (++other_stops > kOtherStops) {
      fail("ended " + std::string(argv[2]) + " after " + std::to_string(kOtherStops) +
           " stops at no breakpoint");
    }
    if (!event) signal = stop;
  }
  for (const unsigned long long address : order)
    std::printf("%llx\n", address);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
