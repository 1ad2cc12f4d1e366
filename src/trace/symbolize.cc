#include "trace/symbolize.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "trace/text.h"

namespace quill_rig::trace {

namespace {

// The debug file that the reader checked (open_debug_file), and its path.
// Plain data: no start-up or exit code of this library runs.
constinit int checked_debug_fd = -1;
constinit char checked_debug_path[256] = {};

}  // namespace

}  // namespace quill_rig::trace

// libbacktrace opens every file through this function. Reading the
// executable, it takes the build-ID note and opens the debug file at
// /usr/lib/debug/.build-id/ itself, with a blocking open, and on success
// reads that file instead of the executable, which a FIFO, a truncated file
// or another program's debug file there would block, crash or mislead. The
// link wraps it (-Wl,--wrap=backtrace_open), so that every debug file it asks
// for is the one checked, or none: then it reads the executable's own tables.
extern "C" {
int __real_backtrace_open(const char* filename, backtrace_error_callback error_callback, void* data,
                          int* does_not_exist);

int __wrap_backtrace_open(const char* filename, backtrace_error_callback error_callback, void* data,
                          int* does_not_exist) {
  using namespace quill_rig::trace;
  const std::string_view name = filename;
  // Its lookups: by build ID, by debug link (beside the executable, or under
  // the debug directory) and of the alternate file of a deduplicated one.
  if (name.starts_with("/usr/lib/debug/") || name.ends_with(".debug")) {
    if (checked_debug_fd >= 0 && name == std::string_view(checked_debug_path)) {
      const int fd = ::fcntl(checked_debug_fd, F_DUPFD_CLOEXEC, 0);
      if (fd >= 0) {
        if (does_not_exist != nullptr) *does_not_exist = 0;
        return fd;
      }
    }
    if (does_not_exist != nullptr) *does_not_exist = 1;
    return -1;
  }
  return __real_backtrace_open(filename, error_callback, data, does_not_exist);
}
}

namespace quill_rig::trace {

namespace {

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
  *static_cast<std::string*>(data) = demangle(symname);
}

int take_frame(void* data, std::uintptr_t pc, const char* filename, int lineno,
               const char* function) {
  auto& frames = *static_cast<std::vector<Frame>*>(data);
  std::string_view file = filename != nullptr ? filename : "";
  if (file.starts_with("./")) file.remove_prefix(2);  // relative to the build's root
  frames.push_back({pc, demangle(function), std::string(file), lineno});
  return 0;
}

// The trace named from `file`, or empty, as named_trace says.
std::string symbolize(const SymbolizeJob& job, const std::string& file) {
  backtrace_state* state =
      backtrace_create_state(file.c_str(), /*threaded=*/0, ignore_error, nullptr);
  if (state == nullptr) return {};
  std::string out = named_heading(job.frames);
  bool named = false;
  for (int f = job.span.first; f <= job.span.last; ++f) {
    const std::uintptr_t pc = job.pcs.pc[f];
    std::vector<Frame> frames;
    backtrace_pcinfo(state, pc, take_frame, ignore_error, &frames);
    // Debug information names a function without its scope; the symbol
    // table has the full name of the function that holds the pc.
    std::string name;
    backtrace_syminfo(state, pc, take_symbol, ignore_error, &name);
    if (!name.empty()) {
      if (frames.empty()) frames.push_back({pc, {}, {}, 0});
      frames.back().function = std::move(name);
    }
    if (in_executable(job.placed, f)) {
      for (const Frame& frame : frames)
        named = named || !frame.function.empty();
    }
    append_frames(out, static_cast<std::size_t>(f - job.span.first), frames, pc);
  }
  return named ? out : std::string();
}

std::string fd_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

std::string named_trace(const SymbolizeJob& job) {
  // The executable is opened before the working directory changes: under an
  // emulator (qemu-user) /proc/self/exe stands for the path the program was
  // started by, which may be relative. The descriptor's own name stays valid.
  const int program_fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  const std::string program = program_fd >= 0 ? fd_path(program_fd) : "/proc/self/exe";
  checked_debug_fd = open_debug_file(job.placed.build_id);
  if (checked_debug_fd >= 0) {
    const std::string path = debug_file_path(job.placed.build_id);
    path.copy(checked_debug_path, sizeof checked_debug_path - 1);
  }

  // libbacktrace opens every loaded object by the name the C library gives
  // it, which for the kernel's virtual object is a bare name relative to the
  // working directory. This directory holds only numbered entries, and
  // entering it creates nothing, so no such name can be opened there and no
  // writable directory is needed.
  if (::chdir("/proc/self/fdinfo") != 0) return {};

  // The debug file first: read as the main file, its symbol table gives the
  // scoped names and those of the C library's functions, which libbacktrace
  // ignores in a file it finds by build ID. Debug information that does not
  // read gives way to the executable's own.
  std::string text;
  if (checked_debug_fd >= 0) text = symbolize(job, fd_path(checked_debug_fd));
  if (text.empty()) text = symbolize(job, program);
  return text;
}

}  // namespace quill_rig::trace
