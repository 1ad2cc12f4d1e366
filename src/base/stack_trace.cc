#include "base/stack_trace.h"

#include <elf.h>
#include <link.h>
#include <unwind.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/append_number.h"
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
#include <sys/prctl.h>
#include <sys/stat.h>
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
// instruction so that it maps to the calling line, and where each frame's
// function begins.
struct Pcs {
  std::uintptr_t pc[kMaxFrames] = {};
  std::uintptr_t function[kMaxFrames] = {};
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
  pcs.function[pcs.count] = _Unwind_GetRegionStart(context);
  pcs.pc[pcs.count++] = pc;
  return pcs.count == kMaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

void capture() {
  captured.count = 0;
  _Unwind_Backtrace(take_pc, &captured);
}

// The program's entry point, by its symbol: C++ lets no code name main.
extern "C" void program_main() __asm__("main");

// The frames a trace shows, as indices into `captured`: all of them, or the
// program's own, from the frame that `return_address` returns into down to
// main. Both kinds of trace take the same frames by the same rule, so that a
// trace of addresses numbers its frames as a named one does.
struct Span {
  int first = 0;
  int last = -1;
};

// A code address as the unwinder gives it: Thumb code's addresses carry the
// instruction set in their lowest bit, which the unwinder clears.
std::uintptr_t code_address(std::uintptr_t address) {
#ifdef __arm__
  return address & ~std::uintptr_t{1};
#else
  return address;
#endif
}

Span frames_shown(TraceFrames frames, std::uintptr_t return_address) {
  Span span{0, captured.count - 1};
  if (frames == TraceFrames::every) return span;
  for (int f = 0; f < captured.count; ++f) {
    if (captured.pc[f] == code_address(return_address) - 1) {
      span.first = f;
      break;
    }
  }
  const std::uintptr_t main_start = code_address(reinterpret_cast<std::uintptr_t>(&program_main));
  for (int f = span.first; f < captured.count; ++f) {
    if (captured.function[f] == main_start) {
      span.last = f;
      break;
    }
  }
  return span;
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

std::string address_trace(Span span) {
  if (span.first > span.last) return "stack trace unavailable: the stack could not be unwound\n";
  std::string out = "stack trace (no symbols; file addresses in the executable";
  if (placed.build_id.size > 0) {
    out.append(" with build ID ");
    placed.build_id.append_hex(out);
  }
  out.append("):\n");
  for (int f = span.first; f <= span.last; ++f) {
    append_index(out, static_cast<std::size_t>(f - span.first));
    const bool known = placed.object[f] != nullptr;
    out.append("0x");
    append_number(out, known ? placed.address[f] : captured.pc[f], 16);
    if (known && !in_executable(f)) out.append(" in ").append(placed.object[f]);
    out.push_back('\n');
  }
  return out;
}

#ifdef QUILL_RIG_HAVE_LIBBACKTRACE

// Where separate debug information is looked up by build ID, and how long the
// reader may take; the tests' build sets both.
#ifndef QUILL_RIG_DEBUG_DIR
#define QUILL_RIG_DEBUG_DIR "/usr/lib/debug"
#endif
#ifndef QUILL_RIG_TRACE_TIMEOUT_MS
#define QUILL_RIG_TRACE_TIMEOUT_MS 5000
#endif

// Symbolising reads the executable and its debug information, where a fault
// of the file (a truncated copy, garbage) can crash the reader. So it runs in
// a child process, which writes the finished trace into a pipe; the parent
// waits for it no longer than this (a trace takes 15-30 ms), then prints
// addresses.
constexpr int kSymbolizeTimeoutMs = QUILL_RIG_TRACE_TIMEOUT_MS;

// The reader's own stack, so that a small stack limit of the process does not
// cut it short. It needs about 23 KiB (release build); untouched pages cost
// nothing.
constexpr std::size_t kSymbolizerStack = 1 << 20;

struct Frame {
  std::uintptr_t pc;
  std::string function;  // demangled, or empty when unknown
  std::string file;      // empty without debug information
  int line;
};

// The frames of one pc: inlined calls first, the function that holds the pc
// last.
struct FrameList {
  backtrace_state* state = nullptr;
  std::vector<Frame> frames;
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
  list.frames.push_back({pc, demangle(function), std::string(file), lineno});
  return 0;
}

struct SymbolizeJob {
  TraceFrames frames;
  Span span;
  std::string text;     // the trace, when any frame could be named
  std::string program;  // the executable, as a name that stays valid after chdir
  std::string debug;    // its separate debug information, or empty
};

void append_frames(std::string& out, std::size_t index, const FrameList& list, std::uintptr_t pc) {
  if (list.frames.empty()) {
    append_index(out, index);
    out.append("0x");
    append_number(out, pc, 16);
    out.push_back('\n');
    return;
  }
  // One number per pc, as in a trace of addresses; the calls inlined there
  // share it.
  for (std::size_t i = 0; i < list.frames.size(); ++i) {
    const Frame& f = list.frames[i];
    if (i == 0) {
      append_index(out, index);
    } else {
      out.append("      ");
    }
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

// Names the frames from `file`; false, leaving no text, when no frame of the
// executable gets a name: names of the C library's frames alone (a dynamically
// linked program whose own symbols are stripped) make no trace worth reading.
bool symbolize(SymbolizeJob& job, const std::string& file) {
  backtrace_state* state =
      backtrace_create_state(file.c_str(), /*threaded=*/0, ignore_error, nullptr);
  if (state == nullptr) return false;
  std::string out = job.frames == TraceFrames::own
                        ? "stack trace (set QUILL_RIG_BACKTRACE=full for every frame):\n"
                        : "stack trace:\n";
  bool named = false;
  for (int f = job.span.first; f <= job.span.last; ++f) {
    FrameList list{state, {}};
    backtrace_pcinfo(state, captured.pc[f], take_frame, ignore_error, &list);
    // Debug information names a function without its scope; the symbol
    // table has the full name of the function that holds the pc.
    std::string name;
    backtrace_syminfo(state, captured.pc[f], take_symbol, ignore_error, &name);
    if (!name.empty()) {
      if (list.frames.empty()) list.frames.push_back({captured.pc[f], {}, {}, 0});
      list.frames.back().function = std::move(name);
    }
    if (in_executable(f)) {
      for (const Frame& frame : list.frames)
        named = named || !frame.function.empty();
    }
    append_frames(out, static_cast<std::size_t>(f - job.span.first), list, captured.pc[f]);
  }
  if (named) job.text = std::move(out);
  return named;
}

// Whether `fd` holds a whole ELF file of this program's class: the section
// headers, which come last, lie inside it. Catches an empty, a truncated and
// a garbage file before the reader maps it.
bool is_whole_elf(int fd) {
  struct stat st;
  ElfW(Ehdr) header;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  return std::equal(header.e_ident, header.e_ident + SELFMAG, ELFMAG) &&
         header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
         header.e_shentsize == sizeof(ElfW(Shdr)) && header.e_shoff <= size &&
         header.e_shnum * std::uint64_t{sizeof(ElfW(Shdr))} <= size - header.e_shoff;
}

// The separate debug information where it is installed, as a name that stays
// valid after chdir, or empty. Opened without blocking, so that a FIFO in its
// place costs no time, and taken only when it is a whole ELF file. The reader
// prefers it to the executable: libbacktrace would find it by build ID from
// the executable too, but then takes only its line tables and ignores its
// symbol table, which has the scoped names and those of the C library's
// functions.
std::string open_debug_file() {
  if (placed.build_id.size <= 1) return {};
  std::string hex;
  placed.build_id.append_hex(hex);
  const std::string path =
      QUILL_RIG_DEBUG_DIR "/.build-id/" + hex.substr(0, 2) + "/" + hex.substr(2) + ".debug";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  if (!is_whole_elf(fd)) {
    ::close(fd);
    return {};
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

// The child's one job and the pipe for its trace, for the reader's entry
// point: makecontext passes only int arguments.
SymbolizeJob* reader_job = nullptr;
int reader_fd = -1;

[[noreturn]] void run_reader() {
#ifdef QUILL_RIG_ASAN
  __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
#ifdef QUILL_RIG_TRACE_DELAY_FILE
  // The tests' build: a reader that answers late (the file holds the delay in
  // milliseconds) or never (it holds none), when they ask for one.
  if (const int delay_file = ::open(QUILL_RIG_TRACE_DELAY_FILE, O_RDONLY | O_CLOEXEC);
      delay_file >= 0) {
    char digits[16] = {};
    const ssize_t n = ::read(delay_file, digits, sizeof digits - 1);
    const long ms = n > 0 ? ::strtol(digits, nullptr, 10) : 0;
    if (ms <= 0) {
      for (;;)
        ::pause();
    }
    const timespec delay = {ms / 1000, (ms % 1000) * 1'000'000};
    ::nanosleep(&delay, nullptr);
  }
#endif
  SymbolizeJob& job = *reader_job;
  // Debug information that does not read gives way to the executable's own.
  if (job.debug.empty() || !symbolize(job, job.debug)) symbolize(job, job.program);
  ::_exit(!job.text.empty() && write_all_fd(reader_fd, job.text).ok() ? 0 : 1);
}

// Continues in run_reader on a stack of its own, with a guard page below it.
// A context switch rather than a thread: pthread_create links in the threads'
// resolver state and with it the resolver, 53 KB of code that costs peak RSS
// on every start-up path. One way, with setcontext: AddressSanitizer warns on
// standard error of every swapcontext, and of a stack switch it was not told
// of.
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
  // The job and the context may lie in AddressSanitizer's fake frames (with
  // detect_stack_use_after_return, GCC 14's default): they are kept, not
  // freed, although this stack is never switched back to.
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, reader.uc_stack.ss_sp, kSymbolizerStack);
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
  job.debug = open_debug_file();

  // libbacktrace opens every loaded object by the name the C library gives
  // it, which for the kernel's virtual object is a bare name relative to the
  // working directory. This directory holds only numbered entries, and
  // entering it creates nothing, so no such name can be opened there and no
  // writable directory is needed.
  if (::chdir("/proc/self/fdinfo") != 0) ::_exit(1);

  run_reader_on_own_stack(fd, job);
}

long long now_ms() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1'000'000;
}

// Reads `fd` to its end into `out`; false if the deadline passed with nothing
// to read. What is waiting is read even after the deadline: a program paused
// (by a debugger, SIGSTOP) past it keeps a trace that the reader finished.
bool read_all(int fd, long long deadline, std::string& out) {
  for (;;) {
    const long long left = deadline - now_ms();
    pollfd p = {fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno != EINTR) return false;
    if (ready == 0 && left <= 0) return false;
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
std::string symbolized_trace(TraceFrames frames, Span span) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  SymbolizeJob job{frames, span, {}, {}, {}};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The reader ends with the program, however the program ends (a signal
    // while it waits), rather than live on with parent 1.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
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

// noinline: the trace's own frames end at its return address.
[[gnu::noinline]] void write_stack_trace(TraceFrames frames, std::uintptr_t return_address) {
  capture();
  placed = {};
  dl_iterate_phdr(place_frames, nullptr);
  const Span span = frames_shown(frames, return_address);
  std::string trace;
#ifdef QUILL_RIG_HAVE_LIBBACKTRACE
  if (span.first <= span.last) trace = symbolized_trace(frames, span);
#endif
  if (trace.empty()) trace = address_trace(span);
  (void)std_err().lock().write_all(trace);
}

}  // namespace quill_rig
