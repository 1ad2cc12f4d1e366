// The abnormal stop inside a task.
//
// `co_await abnormal_stop("message")` writes the report of stop/report.h
// to standard error at once, then ends the task where it stands: its promise
// records the stop, control goes back to whoever ran the task, and that task
// and every task awaiting it are never resumed. The executor reads the stop
// from the task, drops it (releasing everything it holds, innermost first)
// and returns it as the run's status, so that `main` can tear down and exit
// with status 101. No exception is thrown, so the stop costs no unwinder
// start-up.
#pragma once

#include <stdlib.h>

#include <coroutine>
#include <string_view>

#include "base/source_location.h"

namespace quill_rig::exec {

// What a stopping task awaits: the task's promise records the stop.
struct [[nodiscard]] AbnormalStop {
  bool await_ready() const noexcept { return false; }
  template <class Promise>
  void await_suspend(std::coroutine_handle<Promise> task) const noexcept {
    task.promise().stop();
  }
  // A stopped task is never resumed; should one be, it ends the process here
  // rather than run on past its stop.
  [[noreturn]] void await_resume() const noexcept { ::abort(); }
};

// Reports the stop at `where`; `co_await` the result to end the current task.
// A stack trace in the report begins at the caller.
AbnormalStop abnormal_stop(std::string_view message, SourceLocation where = QUILL_RIG_HERE);

}  // namespace quill_rig::exec
