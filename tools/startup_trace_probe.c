// The start-up tracer's test program. A child made by fork runs code that
// the tracer set a breakpoint in, and FILE is made once the child has
// exited well; with "loop", the program then raises a signal it handles,
// again and again, never to exit.
//
//   startup_trace_probe FILE [loop]
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

__attribute__((noinline)) static int child_work(void) {
  return 0;
}

static void handle(int signal) {
  (void)signal;
}

int main(int argc, char** argv) {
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
    for (;;)
      raise(SIGUSR1);
  }
  return 0;
}
