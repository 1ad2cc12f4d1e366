#include "trace/symbolize.h"

#include <backtrace.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "trace/debug_file.h"
#include "trace/name.h"
#include "trace/reader.h"
#include "trace/text.h"

namespace quill_rig::trace {

namespace {

// The two files libbacktrace may read, as descriptors and by the names the
// reader gives it: the executable and the copy of its debug file. Plain
// data: no start-up or exit code of this library runs.
constinit int program_fd = -1;
constinit char program_name[32] = {};
constinit int debug_copy_fd = -1;
constinit char debug_copy_name[32] = {};

struct LoadedName {
  const char* name;
  bool found = false;
};

int match_loaded(dl_phdr_info* info, std::size_t, void* data) {
  auto& loaded = *static_cast<LoadedName*>(data);
  loaded.found = info->dlpi_name != nullptr && std::strcmp(loaded.name, info->dlpi_name) == 0;
  return loaded.found;
}

// A descriptor of a shared object that the dynamic linker loaded into the
// program, by the absolute path it reports, or -1. A statically linked
// program has none: the vDSO's name is a bare one.
int open_loaded_object(const char* name) {
  LoadedName loaded{name};
  if (name[0] != '/') return -1;
  dl_iterate_phdr(match_loaded, &loaded);
  if (!loaded.found) return -1;
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

}  // namespace quill_rig::trace

// libbacktrace opens every file through this function: the file it is
// given, and then on its own the debug file at /usr/lib/debug/.build-id/, a
// debug link beside the executable or under /usr/lib/debug, the alternate
// file that a debug file names, and each loaded object, all with a blocking
// open, and reads what it finds there instead of or besides the
// executable. The link wraps it (-Wl,--wrap=backtrace_open) so that it
// opens only the executable and the reader's copy of the debug file (and
// where the program is linked dynamically, the objects loaded into it);
// any other file does not exist, and it reads the executable's own tables.
extern "C" int __wrap_backtrace_open(const char* filename, backtrace_error_callback, void*,
                                     int* does_not_exist) {
  using namespace quill_rig::trace;
  const std::string_view name = filename;
  int source = -1;
  if (program_fd >= 0 && name == program_name) {
    source = program_fd;
  } else if (debug_copy_fd >= 0 && name == debug_copy_name) {
    source = debug_copy_fd;
  }
  const int fd = source >= 0 ? ::fcntl(source, F_DUPFD_CLOEXEC, 0) : open_loaded_object(filename);
  if (does_not_exist != nullptr) *does_not_exist = fd < 0;
  return fd;
}

namespace quill_rig::trace {

namespace {

void ignore_error(void*, const char*, int) {}

void take_symbol(void* data, std::uintptr_t, const char* symname, std::uintptr_t, std::uintptr_t) {
  if (symname != nullptr) *static_cast<std::string*>(data) = function_name(symname);
}

int take_frame(void* data, std::uintptr_t pc, const char* filename, int lineno,
               const char* function) {
  auto& frames = *static_cast<std::vector<Frame>*>(data);
  std::string_view file = filename != nullptr ? filename : "";
  if (file.starts_with("./")) file.remove_prefix(2);  // relative to the build's root
  frames.push_back(
      {pc, function != nullptr ? function_name(function) : "", std::string(file), lineno});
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
  program_fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (program_fd < 0) return {};
  fd_path(program_fd).copy(program_name, sizeof program_name - 1);
  // Half of the reader's bound for the copy of the debug file's sections:
  // the rest is room for what libbacktrace builds from them.
  debug_copy_fd = copy_debug_file(job.placed.build_id, kReaderMapLimit / 2);
  if (debug_copy_fd >= 0) fd_path(debug_copy_fd).copy(debug_copy_name, sizeof debug_copy_name - 1);

  // The copy first: read as the main file, its symbol table gives the
  // scoped names and those of the C library's functions, which libbacktrace
  // ignores in a file it finds by build ID. Debug information that does not
  // read gives way to the executable's own, which is then read alone.
  std::string text;
  if (debug_copy_fd >= 0) text = symbolize(job, debug_copy_name);
  debug_copy_fd = -1;
  if (text.empty()) text = symbolize(job, program_name);
  return text;
}

}  // namespace quill_rig::trace
