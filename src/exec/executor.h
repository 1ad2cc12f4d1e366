// A single-threaded executor: runs a task to completion on the calling thread.
//
// It creates no thread and has no I/O or timer driver: the program's tasks
// never wait on anything, so a run starts the task once and it completes or
// stops there. While it runs, the executor is the thread's current executor.
//
//   auto created = Executor::Builder().enable_all().build();
//   Executor& executor = *created.executor;
//   RunStatus status = executor.block_on(top_level_task());
#pragma once

#include <optional>
#include <utility>

#include "exec/task.h"

namespace quill_rig::exec {

// How a run ended.
enum class RunStatus {
  completed,  // the task returned
  stopped,    // the task stopped (it reported why) and was dropped
  stalled,    // the task waited, which nothing here can end, and was dropped
};

class Executor {
 public:
  class Builder;

  Executor(Executor&&) noexcept = default;
  Executor& operator=(Executor&&) = delete;
  // Tears down. Tasks are owned only for the length of a run, so none is left
  // to drop and this returns at once.
  ~Executor() = default;

  // Runs `task` on this thread and returns how it ended; the status comes
  // from the task itself. An exception that leaves the task passes out of
  // this call. A task that stops or waits is dropped, releasing what it
  // holds innermost first, before this returns.
  template <class T>
  RunStatus block_on(Task<T> task) {
    CurrentGuard current(this);
    // Owned here, so that it is dropped while this executor is still current.
    Task<T> running = std::move(task);
    const TaskState state = running.start();
    if (state == TaskState::stopped) return RunStatus::stopped;
    if (state == TaskState::started) return RunStatus::stalled;
    running.take_result();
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
};

// Creation settings. Optional drivers can be requested, as `main` requests
// them all, but this executor has none, so the request changes nothing.
class Executor::Builder {
 public:
  Builder& enable_all() { return *this; }
  struct Result {
    std::optional<Executor> executor;
    int error = 0;  // errno describing why creation failed
  };
  Result build() const;
};

}  // namespace quill_rig::exec
