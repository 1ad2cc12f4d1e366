#include "stop/report.h"

#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <string>

#include "base/append_number.h"
#include "base/process.h"
#include "base/std_stream.h"
#include "trace/stack_trace.h"

namespace quill_rig {

namespace {

enum class TraceMode { unread, hint, hint_given, short_trace, full_trace };

// Read at the first stop and kept: later stops follow the same setting.
TraceMode trace_mode = TraceMode::unread;

TraceMode read_trace_mode() {
  const char* value = ::getenv("QUILL_RIG_BACKTRACE");
  if (value == nullptr || strcmp(value, "0") == 0) return TraceMode::hint;
  if (strcmp(value, "full") == 0) return TraceMode::full_trace;
  return TraceMode::short_trace;
}

// `caller`: the return address of the public function, where the trace of
// the program's own frames begins.
void report(std::string_view message, SourceLocation where, std::uintptr_t caller) {
  if (trace_mode == TraceMode::unread) trace_mode = read_trace_mode();

  std::string report;
  report.reserve(128 + message.size());
  report.append("thread '").append(current_thread_name()).append("' stopped abnormally: ");
  report.append(message).append(", at ").append(where.file).push_back(':');
  append_number(report, where.line);
  report.push_back(':');
  append_number(report, where.column);
  report.push_back('\n');

  if (trace_mode == TraceMode::hint) {
    report.append(
        "note: set the environment variable QUILL_RIG_BACKTRACE=1 to display a stack trace\n");
    trace_mode = TraceMode::hint_given;
  }

  // The report line goes out before any trace work, so that nothing the trace
  // does can take it back. Nothing sensible remains to be done if standard
  // error cannot be written.
  (void)std_err().lock().write_all(report);
  if (trace_mode == TraceMode::short_trace || trace_mode == TraceMode::full_trace) {
    write_stack_trace(trace_mode == TraceMode::full_trace ? TraceFrames::every : TraceFrames::own,
                      caller);
  }
}

}  // namespace

// noinline: the return address lies in the stopping code.
[[gnu::noinline]] void report_abnormal_stop(std::string_view message, SourceLocation where) {
  report(message, where, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

void report_abnormal_stop(std::string_view message, SourceLocation where, std::uintptr_t caller) {
  report(message, where, caller);
}

}  // namespace quill_rig
