#include "base/stack_trace.h"

#include <cxxabi.h>
#include <stdlib.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "base/std_stream.h"

#ifdef QUILL_RIG_HAVE_LIBBACKTRACE
#include <backtrace.h>
#else
#include <execinfo.h>
#endif

namespace quill_rig {

namespace {

void append_number(std::string& out, std::uint64_t n) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

struct Frame {
  std::uintptr_t pc;
  std::string function;  // demangled, or empty when unknown
  std::string file;      // empty without debug information
  int line;
};

std::string demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && plain != nullptr ? plain : name;
  ::free(plain);
  return out;
}

#ifdef QUILL_RIG_HAVE_LIBBACKTRACE
struct FrameList {
  backtrace_state* state = nullptr;
  std::vector<Frame> frames;
};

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

FrameList capture_frames() {
  FrameList list;
  list.state = backtrace_create_state(nullptr, /*threaded=*/0, ignore_error, nullptr);
  if (list.state != nullptr) {
    backtrace_full(list.state, 0, take_frame, ignore_error, &list);
    name_from_symbols(list);
  }
  return list;
}
#else
struct FrameList {
  std::vector<Frame> frames;
};

FrameList capture_frames() {
  void* pcs[128];
  int n = ::backtrace(pcs, 128);
  FrameList list;
  list.frames.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    list.frames.push_back({reinterpret_cast<std::uintptr_t>(pcs[i]), {}, {}, 0});
  }
  return list;
}
#endif

bool is_entry_point(const Frame& f, std::initializer_list<std::string_view> entry_points) {
  for (std::string_view name : entry_points) {
    if (f.function.starts_with(name)) return true;
  }
  return false;
}

void append_trace(std::string& out, bool full,
                  std::initializer_list<std::string_view> entry_points) {
  FrameList list = capture_frames();
  std::size_t begin = 0, end = list.frames.size();
  if (!full) {
    // The program's own frames: from the caller of the stop down to main.
    for (std::size_t i = 0; i < end; ++i) {
      if (is_entry_point(list.frames[i], entry_points)) begin = i + 1;
    }
    for (std::size_t i = begin; i < end; ++i) {
      if (list.frames[i].function == "main") {
        end = i + 1;
        break;
      }
    }
    out.append("stack trace (set QUILL_RIG_BACKTRACE=full for every frame):\n");
  } else {
    out.append("stack trace:\n");
  }
  for (std::size_t i = begin, index = 0; i < end; ++i, ++index) {
    const Frame& f = list.frames[i];
    char pc_text[2 + 16];
    auto pc_end = std::to_chars(pc_text, pc_text + sizeof pc_text, f.pc, 16).ptr;
    out.append(index < 10 ? "   " : index < 100 ? "  " : " ");
    append_number(out, index);
    out.append(": ");
    if (f.function.empty()) {
      out.append("0x").append(pc_text, pc_end);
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

}  // namespace

void write_stack_trace(TraceFrames frames, std::initializer_list<std::string_view> entry_points) {
  std::string trace;
  append_trace(trace, frames == TraceFrames::every, entry_points);
  (void)std_err().lock().write_all(trace);
}

}  // namespace quill_rig
