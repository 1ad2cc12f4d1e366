#include "base/stack_trace.h"

#include <elf.h>
#include <link.h>
#include <unwind.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "base/std_stream.h"

#ifdef QUILL_RIG_HAVE_LIBBACKTRACE
#include <backtrace.h>
#include <cxxabi.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <vector>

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
#endif

namespace quill_rig {

namespace {

constexpr int kMaxFrames = 128;

// Program counters of the stack, innermost first, each inside its call
// instruction so that it maps to the calling line.
struct Pcs {
  std::uintptr_t pc[kMaxFrames] = {};
  int count = 0;
};

// Static: the trace may be asked for with hardly any stack left. constinit:
// no start-up code of this file runs, so that start-up touches none of its
// pages (see cmake/cold_code.ld).
constinit Pcs captured;

_Unwind_Reason_Code take_pc(_Unwind_Context* context, void* data) {
  auto& pcs = *static_cast<Pcs*>(data);
  int before_insn = 0;
  std::uintptr_t pc = _Unwind_GetIPInfo(context, &before_insn);
  if (pc == 0) return _URC_END_OF_STACK;
  if (!before_insn) --pc;
  pcs.pc[pcs.count++] = pc;
  return pcs.count == kMaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

void capture() {
  captured.count = 0;
  _Unwind_Backtrace(take_pc, &captured);
}

void append_number(std::string& out, std::uint64_t n, int base = 10) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, n, base).ptr;
  out.append(digits, end);
}

void append_index(std::string& out, std::size_t index) {
  out.append(index < 10 ? "   " : index < 100 ? "  " : " ");
  append_number(out, index);
  out.append(": ");
}

// The executable's build ID, read from its loaded notes: no file is opened.
struct BuildId {
  unsigned char bytes[64] = {};
  std::size_t size = 0;

  void append_hex(std::string& out) const {
    for (std::size_t i = 0; i < size; ++i) {
      out.push_back("0123456789abcdef"[bytes[i] >> 4]);
      out.push_back("0123456789abcdef"[bytes[i] & 15]);
    }
  }
};

void read_build_id(const dl_phdr_info* info, BuildId& id) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
    const unsigned char* end = p + ph.p_memsz;
    while (p + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
      const unsigned char* name = p + sizeof(ElfW(Nhdr));
      const unsigned char* desc = name + ((note->n_namesz + 3) & ~3u);
      const unsigned char* next = desc + ((note->n_descsz + 3) & ~3u);
      if (next > end) break;
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
          std::string_view(reinterpret_cast<const char*>(name), 4) == std::string_view("GNU", 4) &&
          note->n_descsz <= sizeof id.bytes) {
        std::copy(desc, desc + note->n_descsz, id.bytes);
        id.size = note->n_descsz;
        return;
      }
      p = next;
    }
  }
}

// The frames as addresses, for later symbolising: what lies in the executable
// as its file address (what `addr2line -e` takes), the rest relative to the
// object that holds it. Everything comes from the loaded program headers.
struct Placed {
  const char* object[kMaxFrames] = {};  // nullptr: in no loaded object
  std::uintptr_t address[kMaxFrames] = {};
  BuildId build_id;
  bool program_seen = false;
};

// Static and constinit, as `captured` is.
constinit Placed placed;

int place_frames(dl_phdr_info* info, std::size_t, void*) {
  // The C library reports the program itself first.
  const char* name = placed.program_seen ? info->dlpi_name : "";
  if (!placed.program_seen) read_build_id(info, placed.build_id);
  placed.program_seen = true;
  for (int f = 0; f < captured.count; ++f) {
    if (placed.object[f] != nullptr) continue;
    const std::uintptr_t pc = captured.pc[f];
    for (int i = 0; i < info->dlpi_phnum; ++i) {
      const ElfW(Phdr)& ph = info->dlpi_phdr[i];
      const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
      if (ph.p_type == PT_LOAD && pc >= start && pc - start < ph.p_memsz) {
        placed.object[f] = name != nullptr ? name : "";
        placed.address[f] = pc - info->dlpi_addr;
        break;
      }
    }
  }
  return 0;
}

bool in_executable(int frame) {
  return placed.object[frame] != nullptr && placed.object[frame][0] == '\0';
}

std::string address_trace(int begin) {
  if (begin >= captured.count) return "stack trace unavailable: the stack could not be unwound\n";
  std::string out = "stack trace (no symbols; file addresses in the executable";
  if (placed.build_id.size > 0) {
    out.append(" with build ID ");
    placed.build_id.append_hex(out);
  }
  out.append("):\n");
  for (int f = begin; f < captured.count; ++f) {
    append_index(out, static_cast<std::size_t>(f - begin));
    const bool known = placed.object[f] != nullptr;
    out.append("0x");
    append_number(out, known ? placed.address[f] : captured.pc[f], 16);
    if (known && !in_executable(f)) out.append(" in ").append(placed.object[f]);
    out.push_back('\n');
  }
  return out;
}

#ifdef QUILL_RIG_HAVE_LIBBACKTRACE

// Symbolising reads the executable and its debug information, where a fault
// of the file (a truncated copy, a FIFO in its place) can crash the reader or
// block it. So it runs in a child process, which writes the finished trace
// into a pipe; the parent waits for it no longer than this (a trace takes
// 15-30 ms), then prints addresses.
constexpr int kSymbolizeTimeoutMs = 5000;

// The reader's own stack, so that a small stack limit of the process does not
// cut it short. It needs about 23 KiB (release build); untouched pages cost
// nothing.
constexpr std::size_t kSymbolizerStack = 1 << 20;

struct Frame {
  std::uintptr_t pc;
  std::string function;  // demangled, or empty when unknown
  std::string file;      // empty without debug information
  int line;
  bool in_executable;
};

struct FrameList {
  backtrace_state* state = nullptr;
  std::vector<Frame> frames;
  bool in_executable = false;  // of the pc being looked up
};

std::string demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && plain != nullptr ? plain : name;
  ::free(plain);
  return out;
}

void ignore_error(void*, const char*, int) {}

void take_symbol(void* data, std::uintptr_t, const char* symname, std::uintptr_t, std::uintptr_t) {
  auto* name = static_cast<std::string*>(data);
  *name = demangle(symname);
}

int take_frame(void* data, std::uintptr_t pc, const char* filename, int lineno,
               const char* function) {
  auto& list = *static_cast<FrameList*>(data);
  std::string_view file = filename != nullptr ? filename : "";
  if (file.starts_with("./")) file.remove_prefix(2);  // relative to the build's root
  list.frames.push_back({pc, demangle(function), std::string(file), lineno, list.in_executable});
  return 0;
}

// Debug information names a function without its scope; the symbol table has
// the full name. Inlined frames share their caller's pc and come first, so
// only the last frame of each pc is the symbol's own.
void name_from_symbols(FrameList& list) {
  for (std::size_t i = 0; i < list.frames.size(); ++i) {
    if (i + 1 < list.frames.size() && list.frames[i + 1].pc == list.frames[i].pc) continue;
    std::string name;
    backtrace_syminfo(list.state, list.frames[i].pc, take_symbol, ignore_error, &name);
    if (!name.empty()) list.frames[i].function = std::move(name);
  }
}

bool is_entry_point(const Frame& f, std::initializer_list<std::string_view> entry_points) {
  for (std::string_view name : entry_points) {
    if (f.function.starts_with(name)) return true;
  }
  return false;
}

struct SymbolizeJob {
  TraceFrames frames;
  std::initializer_list<std::string_view> entry_points;
  std::string text;     // the trace, when any frame could be named
  std::string program;  // the executable, as a name that stays valid after chdir
};

void format_frames(SymbolizeJob& job, const std::vector<Frame>& frames) {
  std::size_t begin = 0, end = frames.size();
  std::string& out = job.text;
  if (job.frames == TraceFrames::own) {
    // The program's own frames: from the caller of the entry point down to main.
    for (std::size_t i = 0; i < end; ++i) {
      if (is_entry_point(frames[i], job.entry_points)) begin = i + 1;
    }
    for (std::size_t i = begin; i < end; ++i) {
      if (frames[i].function == "main") {
        end = i + 1;
        break;
      }
    }
    if (begin == end) {  // names that fit neither rule: show every frame rather than none
      begin = 0;
      end = frames.size();
    }
    out.append("stack trace (set QUILL_RIG_BACKTRACE=full for every frame):\n");
  } else {
    out.append("stack trace:\n");
  }
  for (std::size_t i = begin; i < end; ++i) {
    const Frame& f = frames[i];
    append_index(out, i - begin);
    if (f.function.empty()) {
      out.append("0x");
      append_number(out, f.pc, 16);
    } else {
      out.append(f.function);
    }
    out.push_back('\n');
    if (!f.file.empty()) {
      out.append("             at ").append(f.file).push_back(':');
      append_number(out, static_cast<std::uint64_t>(f.line));
      out.push_back('\n');
    }
  }
}

// The file to read names from: the separate debug information where it is
// installed, else the executable. libbacktrace would find the debug file by
// build ID from the executable too, but then takes only its line tables and
// ignores its symbol table, which has the scoped names and those of the C
// library's functions.
std::string symbol_file(const std::string& program) {
  if (placed.build_id.size > 1) {
    std::string hex;
    placed.build_id.append_hex(hex);
    const std::string path =
        "/usr/lib/debug/.build-id/" + hex.substr(0, 2) + "/" + hex.substr(2) + ".debug";
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  return program;
}

void symbolize(SymbolizeJob& job) {
  FrameList list;
  const std::string file = symbol_file(job.program);
  list.state = backtrace_create_state(file.c_str(), /*threaded=*/0, ignore_error, nullptr);
  if (list.state == nullptr) return;
  for (int f = 0; f < captured.count; ++f) {
    list.in_executable = in_executable(f);
    backtrace_pcinfo(list.state, captured.pc[f], take_frame, ignore_error, &list);
  }
  name_from_symbols(list);
  // Names of the C library's frames alone (a dynamically linked program
  // whose own symbols are stripped) make no trace worth reading.
  for (const Frame& f : list.frames) {
    if (f.in_executable && !f.function.empty()) {
      format_frames(job, list.frames);
      break;
    }
  }
}

// The child's one job and the pipe for its trace, for the reader's entry
// point: makecontext passes only int arguments.
SymbolizeJob* reader_job = nullptr;
int reader_fd = -1;

[[noreturn]] void run_reader() {
#ifdef QUILL_RIG_ASAN
  __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
  symbolize(*reader_job);
  ::_exit(!reader_job->text.empty() && write_all_fd(reader_fd, reader_job->text).ok() ? 0 : 1);
}

// Continues in run_reader on a stack of its own, with a guard page below it.
// A context switch rather than a thread: pthread_create links in the threads'
// resolver state and with it the resolver, 53 KB of code that costs 64 KiB
// of peak RSS on every start-up path (release build: 972 -> 908 KiB). One
// way, with setcontext: AddressSanitizer warns on standard error of every
// swapcontext, and of a stack switch it was not told of.
[[noreturn]] void run_reader_on_own_stack(int fd, SymbolizeJob& job) {
  const std::size_t guard = static_cast<std::size_t>(::getpagesize());
  void* stack = ::mmap(nullptr, guard + kSymbolizerStack, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  ucontext_t reader;
  if (stack == MAP_FAILED || ::mprotect(stack, guard, PROT_NONE) != 0 ||
      ::getcontext(&reader) != 0) {
    ::_exit(1);
  }
  reader.uc_stack.ss_sp = static_cast<char*>(stack) + guard;
  reader.uc_stack.ss_size = kSymbolizerStack;
  reader.uc_link = nullptr;
  reader_job = &job;
  reader_fd = fd;
  ::makecontext(&reader, run_reader, 0);
#ifdef QUILL_RIG_ASAN
  __sanitizer_start_switch_fiber(nullptr, reader.uc_stack.ss_sp, kSymbolizerStack);
#endif
  ::setcontext(&reader);
  ::_exit(1);
}

// The child: symbolises the captured frames and writes the trace to `fd`.
// Ends with _exit, so nothing of the parent's (atexit handlers, buffers) runs.
[[noreturn]] void run_symbolizer(int fd, SymbolizeJob& job) {
  // The executable is opened before the working directory changes: under an
  // emulator (qemu-user) /proc/self/exe stands for the path the program was
  // started by, which may be relative. The descriptor's own name stays valid.
  const int program = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  job.program = "/proc/self/exe";
  if (program >= 0) job.program = "/proc/self/fd/" + std::to_string(program);

  // libbacktrace opens every loaded object by the name the C library gives
  // it, which for the kernel's virtual object is a bare name relative to the
  // working directory. A directory that has been removed can hold no file.
  char dir[] = "/tmp/quill_rig-trace-XXXXXX";
  if (::mkdtemp(dir) == nullptr) ::_exit(1);
  const bool moved = ::chdir(dir) == 0;
  if (::rmdir(dir) != 0 || !moved) ::_exit(1);

  run_reader_on_own_stack(fd, job);
}

long long now_ms() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1'000'000;
}

// Reads `fd` to its end into `out`; false if the deadline passed first.
bool read_all(int fd, long long deadline, std::string& out) {
  for (;;) {
    const long long left = deadline - now_ms();
    if (left <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const std::size_t size = out.size();
    out.resize(size + 4096);
    const ssize_t n = ::read(fd, out.data() + size, 4096);
    out.resize(size + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n == 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// The symbolised trace, or an empty string if the child failed, crashed or
// took too long.
std::string symbolized_trace(TraceFrames frames,
                             std::initializer_list<std::string_view> entry_points) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  SymbolizeJob job{frames, entry_points, {}, {}};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    run_symbolizer(fds[1], job);
  }
  ::close(fds[1]);
  std::string text;
  const bool complete = pid > 0 && read_all(fds[0], now_ms() + kSymbolizeTimeoutMs, text);
  ::close(fds[0]);
  if (pid < 0) return {};
  if (!complete) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return text;
}

#endif

}  // namespace

// noinline: its return address marks where the trace's own frames end.
[[gnu::noinline]] void write_stack_trace(TraceFrames frames,
                                         std::initializer_list<std::string_view> entry_points) {
  capture();
  placed = {};
  dl_iterate_phdr(place_frames, nullptr);
  int caller = 0;
  const auto return_address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  while (caller < captured.count && captured.pc[caller] != return_address - 1)
    ++caller;
  if (caller == captured.count) caller = 0;
  std::string trace;
#ifdef QUILL_RIG_HAVE_LIBBACKTRACE
  trace = symbolized_trace(frames, entry_points);
#else
  (void)entry_points;
#endif
  if (trace.empty()) trace = address_trace(frames == TraceFrames::own ? caller : 0);
  (void)std_err().lock().write_all(trace);
}

}  // namespace quill_rig
