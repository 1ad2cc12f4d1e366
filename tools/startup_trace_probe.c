// The start-up tracer's test program.
//
//   startup_trace_probe FILE [loop]
//
// A child made by fork runs code that the tracer set a breakpoint in, and
// FILE is made once the child has exited well; with "loop", the program
// then raises a signal it handles, again and again, never to exit.
//
//   startup_trace_probe --deny-ptrace COMMAND ARGS...
//
// Runs COMMAND where ptrace fails with EPERM, as a container's seccomp
// filter has it.
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

__attribute__((noinline)) static int child_work(void) {
  return 0;
}

static void handle(int signal) {
  (void)signal;
}

static int deny_ptrace(char** command) {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ptrace, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    perror("startup_trace_probe: seccomp");
    return 1;
  }
  execvp(command[0], command);
  perror(command[0]);
  return 127;
}

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], "--deny-ptrace") == 0) return deny_ptrace(argv + 2);
  if (argc < 2) return 2;
  const pid_t child = fork();
  if (child == 0) _exit(child_work());
  int status;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return 1;
  }
  const int made = open(argv[1], O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (made < 0) return 1;
  close(made);
  if (argc > 2 && strcmp(argv[2], "loop") == 0) {
    signal(SIGUSR1, handle);
    for (;;) {
      raise(SIGUSR1);
    }
  }
  return 0;
}
