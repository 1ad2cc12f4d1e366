// The abnormal stop: the one road to exit status 101, for failures the program
// does not expect.
//
// Inside a task, `co_await abnormal_stop("message")` writes the report to
// standard error at once, then ends the task without resuming it: the
// executor drops the task (releasing everything it holds, innermost first)
// and its run reports the stop, so that `main` can tear down and exit with
// status 101. No exception is thrown, so the stop costs no unwinder start-up.
//
// The report is one line naming the thread, the message and the location,
// then, as QUILL_RIG_BACKTRACE says: unset or "0", a hint line (on the first
// stop only); "full", every frame; any other value, the program's own frames.
#pragma once

#include <coroutine>
#include <string_view>

#include "base/source_location.h"

namespace quill_rig {

// Writes the report for a stop at `where`; write failures are ignored.
void report_abnormal_stop(std::string_view message, SourceLocation where);

// True once a stop has been reported; the executor reads it when a task
// suspends without completing.
bool abnormal_stop_pending();

struct [[nodiscard]] AbnormalStop {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  [[noreturn]] void await_resume() const noexcept { __builtin_unreachable(); }
};

// Reports the stop; `co_await` the result to end the current task.
AbnormalStop abnormal_stop(std::string_view message, SourceLocation where = QUILL_RIG_HERE);

}  // namespace quill_rig
