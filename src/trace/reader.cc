#include "trace/reader.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include "base/std_stream.h"

// AddressSanitizer is told of the reader's own stack; GCC and clang say in
// different ways that it is on.
#if defined(__SANITIZE_ADDRESS__)
#define QUILL_RIG_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILL_RIG_ASAN 1
#endif
#endif
#ifdef QUILL_RIG_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace quill_rig::trace {

namespace {

// The reader's own stack, so that a small stack limit of the process does not
// cut it short; untouched pages cost nothing.
constexpr std::size_t kReaderStack = 1 << 20;

// How long the child may take to end once it is told to, after which it is
// left to end with the program (PR_SET_PDEATHSIG).
constexpr int kEndMs = 1000;

// The child's job, for the reader's entry point: makecontext passes only int
// arguments.
struct Job {
  ReaderWork work;
  const void* arg;
  TraceSettings settings;
  int fd;
};
constinit Job job{};

long long now_ms() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1'000'000;
}

void sleep_ms(int ms) {
  const timespec delay = {ms / 1000, (ms % 1000) * 1'000'000L};
  ::nanosleep(&delay, nullptr);
}

[[noreturn]] void run_job() {
#ifdef QUILL_RIG_ASAN
  __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
  if (job.settings.reader_delay_ms < 0) {
    for (;;)
      ::pause();
  }
  if (job.settings.reader_delay_ms > 0) sleep_ms(job.settings.reader_delay_ms);
  const std::string text = job.work(job.arg);
  ::_exit(!text.empty() && write_all_fd(job.fd, text).ok() ? 0 : 1);
}

// Continues in run_job on a stack of its own, with a guard page below it.
// A context switch rather than a thread: pthread_create links in the threads'
// resolver state and with it the resolver, code that would cost peak RSS on
// every start-up path. One way, with setcontext: AddressSanitizer warns on
// standard error of every swapcontext, and of a stack switch it was not told
// of.
[[noreturn]] void run_on_own_stack() {
  const std::size_t guard = static_cast<std::size_t>(::getpagesize());
  void* stack = ::mmap(nullptr, guard + kReaderStack, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  ucontext_t reader;
  if (stack == MAP_FAILED || ::mprotect(stack, guard, PROT_NONE) != 0 ||
      ::getcontext(&reader) != 0) {
    ::_exit(1);
  }
  reader.uc_stack.ss_sp = static_cast<char*>(stack) + guard;
  reader.uc_stack.ss_size = kReaderStack;
  reader.uc_link = nullptr;
  ::makecontext(&reader, run_job, 0);
#ifdef QUILL_RIG_ASAN
  // The context may lie in AddressSanitizer's fake frames (with
  // detect_stack_use_after_return, GCC 14's default): it is kept, not freed,
  // although this stack is never switched back to.
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, reader.uc_stack.ss_sp, kReaderStack);
#endif
  ::setcontext(&reader);
  ::_exit(1);
}

// The pages the process has mapped, from /proc/self/statm, or 0. This and
// set_bound are unused in sanitized builds, which do not bound the reader.
[[maybe_unused]] std::uint64_t mapped_bytes() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32];  // the first field: the size, in pages
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  std::uint64_t pages = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
    pages = pages * 10 + static_cast<std::uint64_t>(text[i] - '0');
  return pages * static_cast<std::uint64_t>(::getpagesize());
}

// Lowers `resource` to `bound`, or to the hard limit where that is lower,
// raising a lower soft limit to it: the reader needs its room.
[[maybe_unused]] void set_bound(int resource, std::uint64_t bound) {
  rlimit limit;
  if (::getrlimit(resource, &limit) != 0) ::_exit(1);
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > bound) limit.rlim_max = bound;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(resource, &limit) != 0) ::_exit(1);
}

// Bounds everything the child maps, files included, to kReaderMapLimit
// beyond what it has, so that no debug file can take more, nor many stops at
// once the machine's memory. Not under AddressSanitizer, whose shadow
// mappings already exceed any such bound; an emulator ignores the limit.
void bound_memory() {
#ifndef QUILL_RIG_ASAN
  const std::uint64_t mapped = mapped_bytes();
  if (mapped == 0) ::_exit(1);
  set_bound(RLIMIT_AS, mapped + kReaderMapLimit);
  // The data limit counts the heap and private mappings alone, and a soft
  // one inherited (as after running out of memory) leaves too little room.
  set_bound(RLIMIT_DATA, mapped + kReaderMapLimit);
#endif
}

// How much of the reader's text came.
enum class Received { whole, whole_late, none_by_deadline, pipe_failed };

// Reads `fd` to its end into `out`. What is waiting is read even after the
// deadline: a program paused (by a debugger, SIGSTOP) past it keeps a trace
// that the reader finished.
Received read_all(int fd, long long deadline, std::string& out) {
  for (;;) {
    const long long left = deadline - now_ms();
    pollfd p = {fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno != EINTR) return Received::pipe_failed;
    if (ready == 0 && left <= 0) return Received::none_by_deadline;
    if (ready <= 0) continue;
    const std::size_t size = out.size();
    out.resize(size + 4096);
    const ssize_t n = ::read(fd, out.data() + size, 4096);
    out.resize(size + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n == 0) return now_ms() > deadline ? Received::whole_late : Received::whole;
    if (n < 0 && errno != EINTR) return Received::pipe_failed;
  }
}

// Whether the child ended, waiting no longer than kEndMs (it may not end at
// all if it could not be killed), and whether with status 0.
enum class Ended { with_0, otherwise, not_yet };

Ended wait_for_end(pid_t pid) {
  const long long deadline = now_ms() + kEndMs;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ended::with_0 : Ended::otherwise;
    }
    if (done < 0 && errno != EINTR) return Ended::otherwise;
    if (now_ms() >= deadline) return Ended::not_yet;
    sleep_ms(5);
  }
}

ReaderResult read_from_child(ReaderWork work, const void* arg, const TraceSettings& settings) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The reader ends with the program, however the program ends (a signal
    // while it waits), rather than live on with parent 1.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
    ::close(fds[0]);
    bound_memory();
    job = {work, arg, settings, fds[1]};
    run_on_own_stack();
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return {};
  }
  ReaderResult result;
  const Received received = read_all(fds[0], now_ms() + settings.time_limit_ms, result.text);
  ::close(fds[0]);
  const bool whole = received == Received::whole || received == Received::whole_late;
  if (!whole) ::kill(pid, SIGKILL);
  const Ended ended = wait_for_end(pid);
  if (ended == Ended::not_yet) {
    result.end = ReaderEnd::left_running;
  } else if (received == Received::none_by_deadline) {
    result.end = ReaderEnd::ended_at_limit;
  } else if (!whole || ended != Ended::with_0) {
    result.end = ReaderEnd::failed;
  } else {
    result.end = received == Received::whole ? ReaderEnd::answered : ReaderEnd::answered_late;
  }
  if (result.end != ReaderEnd::answered && result.end != ReaderEnd::answered_late) {
    result.text.clear();
  }
  return result;
}

}  // namespace

ReaderResult read_in_child(ReaderWork work, const void* arg, const TraceSettings& settings) {
  // The reader is waited for whatever the program inherited or installed:
  // with SIGCHLD ignored (or SA_NOCLDWAIT) the kernel reaps the child at
  // once and waitpid fails, and a handler might reap it first. Signals that
  // are blocked or ignored change nothing else here: the child is ended by
  // SIGKILL, and it writes to a pipe that stays open while it works.
  struct sigaction by_default = {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  struct sigaction inherited;
  if (::sigaction(SIGCHLD, &by_default, &inherited) != 0) return {};
  ReaderResult result = read_from_child(work, arg, settings);
  ::sigaction(SIGCHLD, &inherited, nullptr);
  return result;
}

}  // namespace quill_rig::trace
