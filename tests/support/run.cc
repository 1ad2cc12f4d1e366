#include "support/run.h"

#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "support/file.h"
#include "trace/debug_file.h"

namespace quill_rig::testing {

namespace {

struct Plumbing {
  int child_fd = -1;       // what the child gets, or -1 for closed
  int parent_fd = -1;      // what the parent reads, or -1
  bool held = false;       // unread until the child waits for room on it or closes it
  std::size_t filler = 0;  // bytes the parent put in first, not the child's
};

Plumbing plumb(Stream stream, std::size_t room) {
  Plumbing p;
  int fds[2];
  switch (stream) {
    case Stream::capture:
    case Stream::zero_writes:
      if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      p.parent_fd = fds[0];
      p.child_fd = fds[1];
      break;
    case Stream::closed:
      break;
    case Stream::dev_full:
      p.child_fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      break;
    case Stream::broken_pipe:
      if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      ::close(fds[0]);
      p.child_fd = fds[1];
      break;
    case Stream::terminal: {
      int master, slave;
      if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty");
      }
      termios t;
      ::tcgetattr(slave, &t);
      ::cfmakeraw(&t);
      ::tcsetattr(slave, TCSANOW, &t);
      ::fcntl(master, F_SETFD, FD_CLOEXEC);
      ::fcntl(slave, F_SETFD, FD_CLOEXEC);
      p.parent_fd = master;
      p.child_fd = slave;
      break;
    }
    case Stream::nonblocking_pipe: {
      if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      const int size = ::fcntl(fds[1], F_GETPIPE_SZ);
      ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
      if (room != 0 && size > 0 && room < static_cast<std::size_t>(size)) {
        const std::string filler(static_cast<std::size_t>(size) - room, '-');
        if (::write(fds[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
          throw std::runtime_error("filling a pipe");
        }
        p.filler = filler.size();
      }
      p.parent_fd = fds[0];
      p.child_fd = fds[1];
      p.held = true;
      break;
    }
    case Stream::size_limited_file: {
      char name[] = "/tmp/quill_rig-size-limited-XXXXXX";
      p.child_fd = ::mkostemp(name, O_CLOEXEC);
      if (p.child_fd < 0) throw std::runtime_error("mkostemp");
      ::unlink(name);
      break;
    }
  }
  return p;
}

// Makes every later mkdir of this process and its children fail with EROFS,
// as on a read-only file system, with `no_kill` every kill with EPERM, with
// `no_memfd` every memfd_create with ENOSYS, and every write to a descriptor
// of `zero_write_fds` return 0; false where the kernel refuses the filter.
bool install_filter(bool no_new_directories, bool no_kill, bool no_memfd,
                    const std::vector<int>& zero_write_fds) {
  const sock_filter load_nr = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
  std::vector<sock_filter> filter;
  // The descriptor is the low half of the first argument.
  constexpr unsigned kFirstArgLow =
      offsetof(seccomp_data, args) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
  for (const int fd : zero_write_fds) {
    filter.push_back(load_nr);
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 0, 3));
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgLow));
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(fd), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0));  // errno 0: returns 0
  }
  filter.push_back(load_nr);
  auto refuse = [&filter](unsigned nr, unsigned error) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error));
  };
  if (no_new_directories) {
    refuse(__NR_mkdirat, EROFS);
#ifdef __NR_mkdir
    refuse(__NR_mkdir, EROFS);
#endif
  }
  if (no_kill) refuse(__NR_kill, EPERM);
  if (no_memfd) refuse(__NR_memfd_create, ENOSYS);
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Ends the child with kNoPrivateMounts, saying on its standard error which
// step failed and why.
[[noreturn]] void no_private_mounts(const char* step) {
  char message[256];
  const int size = std::snprintf(message, sizeof message, "%s: %s", step, std::strerror(errno));
  if (size > 0) (void)!::write(2, message, std::min<std::size_t>(size, sizeof message - 1));
  ::_exit(kNoPrivateMounts);
}

bool write_proc_file(const char* path, const char* text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto size = static_cast<ssize_t>(std::strlen(text));
  const bool written = ::write(fd, text, static_cast<std::size_t>(size)) == size;
  ::close(fd);
  return written;
}

// A mount namespace of the child's own. Without the privilege for one, it
// comes inside a user namespace that maps the caller to itself: the mounts
// need the namespace's privilege, and the program, once started, has none,
// as outside. The ids are the kernel's, which fakeroot does not fake.
void unshare_mounts() {
  if (::unshare(CLONE_NEWNS) == 0) return;
  if (errno != EPERM) no_private_mounts("unshare(CLONE_NEWNS) failed");
  const auto uid = static_cast<unsigned long>(::syscall(SYS_getuid));
  const auto gid = static_cast<unsigned long>(::syscall(SYS_getgid));
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    no_private_mounts("unshare(CLONE_NEWUSER) denied");
  char map[64];
  std::snprintf(map, sizeof map, "%lu %lu 1", uid, uid);
  if (!write_proc_file("/proc/self/uid_map", map)) no_private_mounts("writing /proc/self/uid_map");
  // An unprivileged caller maps its group only once setgroups is denied.
  std::snprintf(map, sizeof map, "%lu %lu 1", gid, gid);
  if (!write_proc_file("/proc/self/setgroups", "deny") ||
      !write_proc_file("/proc/self/gid_map", map)) {
    no_private_mounts("writing /proc/self/gid_map");
  }
}

bool same_directory(const char* a, const char* b) {
  struct stat sa, sb;
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Makes every mount of the child's namespace private, so that its mounts
// reach no other namespace. In a chroot, / is no mount point and cannot be
// made private: the root of the namespace can, which a chroot into a
// directory below leaves reachable by "..". The chroot is taken back after.
// Its root is opened by a relative name: an emulator that looks for the
// target's files under a prefix of its own (qemu-user's -L) takes an
// absolute "/" to that prefix.
void make_mounts_private() {
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return;
  if (errno != EINVAL) no_private_mounts("making / private");
  const int chroot_dir = ::chdir("/") == 0 ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  if (chroot_dir < 0 || ::chroot("/usr") != 0) {
    no_private_mounts("making / private, in a chroot");
  }
  for (int i = 0; i < 4096 && !same_directory(".", ".."); ++i) {
    if (::chdir("..") != 0) no_private_mounts("making / private, in a chroot");
  }
  if (::chroot(".") != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::fchdir(chroot_dir) != 0 || ::chroot(".") != 0 || ::chdir("/") != 0) {
    no_private_mounts("making / private, in a chroot");
  }
  ::close(chroot_dir);
}

// Shows `dir` at /usr/lib/debug, and nothing of the machine's own debug
// files, in a mount namespace of the child's own; `layer`, when given, is a
// directory whose empty debug/ is laid over /usr/lib first, for a machine
// without /usr/lib/debug.
void give_private_debug_dir(const char* dir, const char* layer) {
  unshare_mounts();
  make_mounts_private();
  if (layer != nullptr) {
    char options[4096];
    std::snprintf(options, sizeof options, "lowerdir=%s:/usr/lib", layer);
    if (::mount("overlay", "/usr/lib", "overlay", MS_RDONLY, options) != 0) {
      no_private_mounts("laying an empty /usr/lib/debug over /usr/lib (overlay)");
    }
  }
  if (::mount(dir, "/usr/lib/debug", nullptr, MS_BIND, nullptr) != 0) {
    no_private_mounts("binding a directory over /usr/lib/debug");
  }
}

// A directory holding an empty debug/, removed with it.
struct DebugLayer {
  std::string path;
  void make() {
    std::string name = "/tmp/quill_rig-debug-layer-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = name;
    // The top layer gives the directory its mode: /usr/lib's.
    if (::chmod(path.c_str(), 0755) != 0 || ::mkdir((path + "/debug").c_str(), 0755) != 0) {
      throw std::runtime_error("making a layer over /usr/lib");
    }
  }
  ~DebugLayer() {
    if (path.empty()) return;
    ::rmdir((path + "/debug").c_str());
    ::rmdir(path.c_str());
  }
};

using Clock = std::chrono::steady_clock;

int ms_since(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// True once `pid` sleeps in poll(2): the one wait the program makes on a
// stream, for room after a write failed with EAGAIN. The kernel names the
// function a task sleeps in, never one it runs or waits for a processor in.
// Read by name rather than by system call number: under an emulator the
// build machine's kernel makes the call, by its own numbers.
bool waits_in_poll(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/wchan", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error(std::string("opening ") + path +
                             " (to see the program wait for room): " + std::strerror(errno));
  }
  char text[64] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  return n > 0 && std::strstr(text, "poll") != nullptr;
}

// Sets the soft and hard limit of `resource` in the child before its exec.
void limit_child(int resource, rlim_t value) {
  const rlimit limit = {value, value};
  if (::setrlimit(resource, &limit) != 0) ::_exit(127);
}

// How often a held pipe's child is looked at while it runs.
constexpr int kHeldCheckMs = 1;

// Reads both streams until they close; false if `timeout_ms` passed first. A
// held pipe is read only once the child waits for room on it, or has closed
// it: until then it is polled for nothing, which still reports a hang-up.
bool drain(const Plumbing& out_p, const Plumbing& err_p, const RunOptions& options, pid_t pid,
           Clock::time_point start, RunResult& result) {
  pollfd fds[2] = {{out_p.parent_fd, POLLIN, 0}, {err_p.parent_fd, POLLIN, 0}};
  bool held[2] = {out_p.held && out_p.parent_fd >= 0, err_p.held && err_p.parent_fd >= 0};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = (out_p.parent_fd >= 0) + (err_p.parent_fd >= 0);
  bool err_seen = false;
  while (open_count > 0) {
    const int elapsed = ms_since(start);
    if (options.timeout_ms > 0 && elapsed >= options.timeout_ms) {
      for (pollfd& p : fds) {
        if (p.fd >= 0) ::close(p.fd);
      }
      return false;
    }
    if ((held[0] || held[1]) && waits_in_poll(pid)) held[0] = held[1] = false;
    pollfd ready[2] = {fds[0], fds[1]};
    int wait = options.timeout_ms > 0 ? options.timeout_ms - elapsed : -1;
    for (int i = 0; i < 2; ++i) {
      if (!held[i]) continue;
      ready[i].events = 0;
      if (wait < 0 || wait > kHeldCheckMs) wait = kHeldCheckMs;
    }
    if (::poll(ready, 2, wait) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (ready[i].fd < 0 || ready[i].revents == 0) continue;
      held[i] = false;
      char buf[65536];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
        if (i == 1 && !err_seen && options.on_first_err) {
          err_seen = true;
          options.on_first_err(pid);
        }
      } else if (n == 0 || errno != EINTR) {
        // End of a pipe, or EIO from a terminal whose other side closed.
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  return true;
}

#ifdef QUILL_RIG_EMULATOR
// The emulator's command line, as the build gives it: its path and options.
const char* const kEmulator[] = {QUILL_RIG_EMULATOR};
#endif

}  // namespace

void enter_private_debug_dir(const char* dir, const char* layer) {
  give_private_debug_dir(dir, layer);
}

// Whether the kernel gives this process a private /usr/lib/debug: not to an
// ordinary user in a chroot, which may make no user namespace. Tried once,
// in a child.
bool private_debug_dir_possible() {
  static const bool possible = [] {
    DebugLayer layer;
    if (::access("/usr/lib/debug", F_OK) != 0) layer.make();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0) ::dup2(null, 2);
      give_private_debug_dir("/tmp", layer.path.empty() ? nullptr : layer.path.c_str());
      ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return possible;
}

// The build ID of the ELF file `file`, from its notes; false without one.
bool build_id_of(const std::filesystem::path& file, trace::BuildId& id) {
  const std::string bytes = read_file(file);
  ElfW(Ehdr) header;
  if (bytes.size() < sizeof header) return false;
  std::memcpy(&header, bytes.data(), sizeof header);
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    const std::size_t at = header.e_phoff + i * std::size_t{sizeof segment};
    if (at + sizeof segment > bytes.size()) return false;
    std::memcpy(&segment, bytes.data() + at, sizeof segment);
    if (segment.p_type != PT_NOTE || segment.p_offset + segment.p_filesz > bytes.size()) continue;
    const auto* notes = reinterpret_cast<const unsigned char*>(bytes.data()) + segment.p_offset;
    if (trace::find_build_id(notes, notes + segment.p_filesz, id)) return true;
  }
  return false;
}

// Whether a run that asks for an empty private /usr/lib/debug may do
// without it: where the kernel gives none and the machine holds no debug
// file by build ID, the program finds nothing at its debug path either way,
// so the run need not be skipped.
bool empty_debug_dir_needs_no_namespace(const std::string& program, const RunOptions& options) {
  if (options.private_debug_dir.empty()) return false;
#ifdef QUILL_RIG_EMULATOR
  // An ordinary user's emulated child gets its namespace another way (run).
  if (!options.build_machine_tool && ::syscall(SYS_geteuid) != 0) return false;
#endif
  std::error_code error;
  if (!std::filesystem::is_empty(options.private_debug_dir, error) || error) return false;
  const std::filesystem::path file = options.cwd.empty()
                                         ? std::filesystem::path(program)
                                         : options.cwd / std::filesystem::path(program);
  trace::BuildId id;
  if (!build_id_of(file, id) || std::filesystem::exists(trace::debug_file_path(id), error)) {
    return false;
  }
  return !private_debug_dir_possible();
}

RunResult run(const std::string& program, const RunOptions& options) {
  if (empty_debug_dir_needs_no_namespace(program, options)) {
    RunOptions in_place = options;
    in_place.private_debug_dir.clear();
    return run(program, in_place);
  }
  Plumbing out = plumb(options.out, options.pipe_room);
  Plumbing err = plumb(options.err, options.pipe_room);

  std::vector<char*> argv;
  std::string path = program;
  bool emulated = false;
#ifdef QUILL_RIG_EMULATOR
  emulated = !options.build_machine_tool;
  if (emulated) {
    // qemu-user: its options, then the program's own argv[0] through -0.
    if (options.argv.empty()) throw std::runtime_error("an emulator cannot pass an empty argv");
    path = kEmulator[0];
    for (const char* e : kEmulator)
      argv.push_back(const_cast<char*>(e));
    argv.push_back(const_cast<char*>("-0"));
    argv.push_back(const_cast<char*>(options.argv[0].c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::size_t i = 1; i < options.argv.size(); ++i)
      argv.push_back(const_cast<char*>(options.argv[i].c_str()));
  }
#endif
  if (!emulated) {
    for (const std::string& a : options.argv)
      argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& e : options.env)
    env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  // Where the machine has no /usr/lib/debug, the child lays an empty one over
  // /usr/lib, and the machine is left as it was.
  DebugLayer layer;
  if (!options.private_debug_dir.empty() && ::access("/usr/lib/debug", F_OK) != 0) layer.make();

  // An emulated process is never single-threaded (qemu-user runs threads of
  // its own), and only a single-threaded one may make a user namespace: for
  // an ordinary user the build machine's unshare(1) makes it, and
  // support/debug_dir_entry.cc, emulated, lays the directory there.
  bool through_entry = false;
#ifdef QUILL_RIG_EMULATOR
  through_entry = emulated && !options.private_debug_dir.empty() && ::syscall(SYS_geteuid) != 0;
  if (through_entry) {
    std::vector<const char*> entry = {QUILL_RIG_UNSHARE, "--user",  "--map-current-user",
                                      "--keep-caps",     "--mount", "--"};
    entry.insert(entry.end(), std::begin(kEmulator), std::end(kEmulator));
    entry.insert(entry.end(),
                 {"-0", "debug_dir_entry", QUILL_RIG_DEBUG_DIR_ENTRY,
                  options.private_debug_dir.c_str(), layer.path.c_str(), kEmulator[0]});
    for (auto at = entry.rbegin(); at != entry.rend(); ++at)
      argv.insert(argv.begin(), const_cast<char*>(*at));
    path = QUILL_RIG_UNSHARE;
  }
#endif

  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // A group of its own, so that what the child leaves behind can be found.
    ::setpgid(0, 0);
    ::signal(SIGPIPE, options.default_sigpipe ? SIG_DFL : SIG_IGN);
    // Move the child's ends out of the way first, so that dup2 cannot clobber them.
    int o = out.child_fd >= 0 ? ::fcntl(out.child_fd, F_DUPFD_CLOEXEC, 10) : -1;
    int e = err.child_fd >= 0 ? ::fcntl(err.child_fd, F_DUPFD_CLOEXEC, 10) : -1;
    if (o >= 0)
      ::dup2(o, 1);
    else
      ::close(1);
    if (e >= 0)
      ::dup2(e, 2);
    else
      ::close(2);
    ::close(0);
    if (!options.private_debug_dir.empty() && !through_entry) {
      give_private_debug_dir(options.private_debug_dir.c_str(),
                             layer.path.empty() ? nullptr : layer.path.c_str());
    }
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(127);
    std::vector<int> zero_write_fds;
    if (options.out == Stream::zero_writes) zero_write_fds.push_back(1);
    if (options.err == Stream::zero_writes) zero_write_fds.push_back(2);
    if ((options.no_new_directories || options.no_kill || options.no_memfd ||
         !zero_write_fds.empty()) &&
        !install_filter(options.no_new_directories, options.no_kill, options.no_memfd,
                        zero_write_fds)) {
      ::_exit(125);
    }
    if (options.stack_limit != 0) limit_child(RLIMIT_STACK, options.stack_limit);
    if (options.out == Stream::size_limited_file || options.err == Stream::size_limited_file) {
      ::signal(SIGXFSZ, SIG_DFL);
      limit_child(RLIMIT_FSIZE, 0);
    }
    if (options.file_size_limit != 0) limit_child(RLIMIT_FSIZE, options.file_size_limit);
    if (options.data_limit != 0) {
      rlimit limit = {options.data_limit, options.data_limit};
      if (options.data_limit_soft_only && ::getrlimit(RLIMIT_DATA, &limit) == 0) {
        limit.rlim_cur = options.data_limit;
      }
      if (::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(127);
    }
    if (options.no_new_descriptors) limit_child(RLIMIT_NOFILE, 0);
    if (options.address_space_limit != 0) {
      // Out of the bounding set, the capability is gone after exec; an
      // ordinary user, who has none to drop, cannot raise a hard limit either.
      if (::prctl(PR_CAPBSET_DROP, CAP_SYS_RESOURCE) != 0 && errno != EPERM) ::_exit(127);
      limit_child(RLIMIT_AS, options.address_space_limit);
    }
    for (int signal : options.ignored_signals)
      ::signal(signal, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : options.blocked_signals)
      sigaddset(&blocked, signal);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    ::execve(path.c_str(), argv.data(), env.data());
    ::_exit(127);
  }
  if (out.child_fd >= 0) ::close(out.child_fd);
  if (err.child_fd >= 0) ::close(err.child_fd);

  RunResult result;
  if (!drain(out, err, options, pid, start, result)) {
    result.timed_out = true;
    ::kill(-pid, SIGKILL);
  }
  result.elapsed_ms = ms_since(start);
  result.out.erase(0, std::min(out.filler, result.out.size()));
  result.err.erase(0, std::min(err.filler, result.err.size()));
  int wstatus = 0;
  rusage usage = {};
  while (::wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  result.max_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  // unshare(1) says why it could not make the namespace, and exits with 1.
  if (through_entry && result.status == 1 && result.err.starts_with("unshare: ")) {
    result.status = kNoPrivateMounts;
  }
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  return result;
}

// Fixed at build time; a run with build_machine_tool set still bypasses the emulator.
bool runs_under_emulator() {
#ifdef QUILL_RIG_EMULATOR
  return true;
#else
  return false;
#endif
}

std::string quill_rig_binary() {
  return QUILL_RIG_BINARY;
}

RunResult run_quill_rig(const RunOptions& options) {
  return run(quill_rig_binary(), options);
}

}  // namespace quill_rig::testing
