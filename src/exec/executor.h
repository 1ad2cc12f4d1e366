// A single-threaded executor: runs a task to completion on the calling thread.
//
// It creates no thread and has no I/O or timer driver: the program's tasks
// never wait on anything, so a run resumes the task until it completes. While
// it runs, the executor is the thread's current executor.
//
//   auto created = Executor::Builder().enable_all().build();
//   Executor& executor = *created.executor;
//   RunStatus status = executor.block_on(top_level_task());
#pragma once

#include <optional>
#include <utility>

#include "exec/task.h"

namespace quill_rig::exec {

// How a run ended: the task completed, or it took the abnormal stop and was
// dropped before completing.
enum class RunStatus { completed, stopped };

class Executor {
 public:
  class Builder;

  Executor(Executor&&) noexcept = default;
  Executor& operator=(Executor&&) = delete;
  // Tears down. Tasks are owned only for the length of a run, so none is left
  // to drop and this returns at once.
  ~Executor() = default;

  // Runs `task` on this thread until it completes and returns its status. An
  // exception that leaves the task passes out of this call. A task that stops
  // abnormally is dropped here, releasing what it holds, before this returns.
  template <class T>
  RunStatus block_on(Task<T> task) {
    CurrentGuard current(this);
    task.handle().resume();
    if (!task.handle().done()) {
      note_unfinished();
      return RunStatus::stopped;
    }
    task.handle().promise().take_result();
    return RunStatus::completed;
  }

  // The executor running on this thread, or null outside a run.
  static Executor* current() noexcept;

 private:
  class CurrentGuard {
   public:
    explicit CurrentGuard(Executor* e) noexcept;
    ~CurrentGuard();
    CurrentGuard(const CurrentGuard&) = delete;
    CurrentGuard& operator=(const CurrentGuard&) = delete;

   private:
    Executor* previous_;
  };

  Executor() = default;
  // A task suspended without completing: an abnormal stop, or a wait that can
  // never end here, which is reported as one.
  static void note_unfinished();
};

// Creation settings. Optional drivers can be requested, but this executor
// has none, so the request changes nothing.
class Executor::Builder {
 public:
  Builder& enable_all() {
    all_drivers_ = true;
    return *this;
  }
  struct Result {
    std::optional<Executor> executor;
    int error = 0;  // errno describing why creation failed
  };
  Result build() const;

 private:
  bool all_drivers_ = false;
};

}  // namespace quill_rig::exec
