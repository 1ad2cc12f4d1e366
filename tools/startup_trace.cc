// Runs one command under ptrace, one instruction at a time, and prints the
// address of every instruction it runs the first time it runs, in that
// order, one hexadecimal address a line: what start-up touches of the code,
// for tools/startup_order.py to map to the program's input sections.
//
//   startup_trace PROGRAM ARGS...
//
// The command runs with the environment of this process and its standard
// input, output and error on /dev/null. Addresses outside the
// program's file (the vDSO) are printed too; the mapping drops them.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_trace PROGRAM ARGS...\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 1;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(argv[1], argv + 1, environ);
    _exit(127);
  }
  int status;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    std::fprintf(stderr, "startup_trace: cannot run %s\n", argv[1]);
    return 1;
  }
  // The program goes when this does.
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_EXITKILL);
  std::unordered_set<unsigned long long> seen;
  std::vector<unsigned long long> order;
  // A signal the program gets is passed on with the next step.
  int signal = 0;
  for (;;) {
    user_regs_struct regs;
    if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) {
      std::perror("ptrace");
      return 1;
    }
    if (seen.insert(regs.rip).second) order.push_back(regs.rip);
    if (ptrace(PTRACE_SINGLESTEP, pid, nullptr,
               reinterpret_cast<void*>(static_cast<long>(signal))) != 0) {
      std::perror("ptrace");
      return 1;
    }
    if (waitpid(pid, &status, 0) != pid) {
      std::perror("waitpid");
      return 1;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
  }
  for (const unsigned long long pc : order)
    std::printf("%llx\n", pc);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
