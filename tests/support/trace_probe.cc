// Test helper: the program's stack trace, with the time limit and the reader
// that a run asks for.
//
//   trace_probe TIME_LIMIT_MS READER_DELAY_MS [twice]
//
// writes "probe\n" to standard error, then a trace of its own frames, taken
// from inside outer_path (and with `twice`, another one from inner_path
// called from main), and exits with status 101. A negative delay makes a
// reader that never answers. Standard output gets a line for each trace that
// says how its reader ended: "reader answered", "reader ended at the time
// limit", ...
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/std_stream.h"
#include "trace/stack_trace.h"

namespace {

quill_rig::TraceSettings settings;

std::string_view reader_end_line(quill_rig::ReaderEnd end) {
  using quill_rig::ReaderEnd;
  switch (end) {
    case ReaderEnd::none:
      return "no reader\n";
    case ReaderEnd::answered:
      return "reader answered\n";
    case ReaderEnd::answered_late:
      return "reader answered, read after the time limit\n";
    case ReaderEnd::failed:
      return "reader failed\n";
    case ReaderEnd::ended_at_limit:
      return "reader ended at the time limit\n";
    case ReaderEnd::left_running:
      return "reader left running\n";
  }
  return "?\n";
}

[[gnu::noinline]] void take_trace() {
  const quill_rig::ReaderEnd end = quill_rig::write_stack_trace(
      quill_rig::TraceFrames::own, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
      settings);
  (void)quill_rig::std_out().lock().write_all(reader_end_line(end));
}

[[gnu::noinline]] void inner_path() {
  take_trace();
  asm volatile("");  // a call, not a jump: the frame stays on the stack
}

[[gnu::noinline]] void outer_path() {
  inner_path();
  asm volatile("");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  settings.time_limit_ms = std::atoi(argv[1]);
  settings.reader_delay_ms = std::atoi(argv[2]);
  (void)quill_rig::std_err().lock().write_all("probe\n");
  outer_path();
  if (argc > 3 && std::string_view(argv[3]) == "twice") inner_path();
  return 101;
}
