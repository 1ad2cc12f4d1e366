// Times whole commands by running them in turn, round after round, so that
// drift in the machine's state touches every command alike. Prints, per
// command, the median wall time, the peak resident set size and the median
// count of minor page faults.
//
//   interleave ROUNDS -- cmd1 args... -- cmd2 args... [-- ...]
//
// Each command runs with standard output and error on /dev/null and the
// environment of this process. The peak resident set is read from the
// process itself (VmHWM), stopped just before it exits: a spawned child's
// own rusage would count the spawner's pages as well.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::vector<char*> argv;
  std::vector<double> micros;
  std::vector<long> minor_faults;
  long max_rss_kib = 0;
};

double now_micros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Runs `c` once under ptrace and returns its peak resident set in KiB.
long peak_rss_kib(Command& c) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(c.argv[0], c.argv.data(), environ);
    _exit(127);
  }
  int status;
  waitpid(pid, &status, 0);  // stopped at the exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  long kib = -1;
  while (waitpid(pid, &status, 0) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      char path[64];
      std::snprintf(path, sizeof path, "/proc/%d/status", pid);
      if (FILE* f = std::fopen(path, "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
          if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
        }
        std::fclose(f);
      }
    }
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  }
  return kib;
}

void run_once(Command& c, posix_spawn_file_actions_t* actions) {
  const double start = now_micros();
  pid_t pid;
  if (posix_spawn(&pid, c.argv[0], actions, nullptr, c.argv.data(), environ) != 0) {
    std::perror(c.argv[0]);
    std::exit(1);
  }
  int status;
  rusage usage;
  wait4(pid, &status, 0, &usage);
  c.micros.push_back(now_micros() - start);
  c.minor_faults.push_back(usage.ru_minflt);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: interleave ROUNDS -- cmd args... [-- cmd args...]\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  std::vector<Command> commands;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--") {
      commands.emplace_back();
    } else if (!commands.empty()) {
      commands.back().argv.push_back(argv[i]);
    }
  }
  for (Command& c : commands)
    c.argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  for (int warm = 0; warm < 20; ++warm) {
    for (Command& c : commands)
      run_once(c, &actions);
  }
  for (Command& c : commands) {
    c.micros.clear();
    c.minor_faults.clear();
  }
  for (int r = 0; r < rounds; ++r) {
    for (Command& c : commands)
      run_once(c, &actions);
  }

  for (Command& c : commands)
    c.max_rss_kib = peak_rss_kib(c);
  for (Command& c : commands) {
    std::sort(c.micros.begin(), c.micros.end());
    std::sort(c.minor_faults.begin(), c.minor_faults.end());
    const double median = c.micros[c.micros.size() / 2];
    const long faults = c.minor_faults[c.minor_faults.size() / 2];
    std::string line;
    for (char** a = c.argv.data(); *a != nullptr; ++a)
      line += std::string(*a) + " ";
    std::printf("%.1f\t%ld\t%ld\t%s\n", median, c.max_rss_kib, faults, line.c_str());
  }
  return 0;
}
