// Task<T>: a lazily started coroutine that produces a T.
//
// A task does nothing until it is awaited or run by an `Executor`. Awaiting a
// task starts it and resumes the awaiter when it completes; an exception that
// leaves the task's body is kept and rethrown to whoever awaits or runs it.
// A task can also stop where it is (the abnormal stop of exec/abnormal_stop.h
// calls its promise's `stop()`): then it and every task awaiting it have
// ended, their promises say so, and none of them is resumed again.
// Destroying a task object destroys its coroutine, and with it every local the
// coroutine holds, at whatever point it is suspended.
//
//   Task<int> answer() { co_return 42; }
//   Task<int> top() { int n = co_await answer(); co_return n + 1; }
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace quill_rig::exec {

template <class T = void>
class Task;

// Where a task stands.
enum class TaskState {
  unstarted,
  started,    // and not ended: once control is back with whoever started it, waiting
  completed,  // its body returned or threw
  stopped,    // it, or a task it awaits, stopped: it will not go on
};

namespace detail {

class PromiseBase {
 public:
  std::suspend_always initial_suspend() noexcept { return {}; }

  auto final_suspend() noexcept {
    struct ResumeAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<>) noexcept {
        return continuation ? continuation : std::noop_coroutine();
      }
      void await_resume() noexcept {}
      std::coroutine_handle<> continuation;
    };
    state_ = TaskState::completed;
    return ResumeAwaiter{continuation_};
  }

  void unhandled_exception() noexcept { exception_ = std::current_exception(); }

  // Ends this task where it is suspended, and with it every task awaiting it.
  // Control goes back to whoever resumed the innermost one.
  void stop() noexcept {
    for (PromiseBase* p = this; p != nullptr; p = p->awaiting_)
      p->state_ = TaskState::stopped;
  }

  TaskState state() const noexcept { return state_; }
  void mark_started() noexcept { state_ = TaskState::started; }

  // Called when `awaiting` awaits this task.
  void set_awaiting(std::coroutine_handle<> continuation, PromiseBase& awaiting) noexcept {
    continuation_ = continuation;
    awaiting_ = &awaiting;
  }

 protected:
  void rethrow_if_failed() {
    if (exception_) std::rethrow_exception(std::exchange(exception_, nullptr));
  }

 private:
  TaskState state_ = TaskState::unstarted;
  std::coroutine_handle<> continuation_;
  PromiseBase* awaiting_ = nullptr;
  std::exception_ptr exception_;
};

template <class T>
class Promise : public PromiseBase {
 public:
  Task<T> get_return_object() noexcept;
  template <class U>
  void return_value(U&& value) {
    value_.emplace(std::forward<U>(value));
  }
  T take_result() {
    rethrow_if_failed();
    return std::move(*value_);
  }

 private:
  std::optional<T> value_;
};

template <>
class Promise<void> : public PromiseBase {
 public:
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void take_result() { rethrow_if_failed(); }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~Task() { reset(); }

  // Awaiting starts the task; the awaiter resumes when it completes. Only a
  // task awaits a task, so that a stop can end the awaiting one too.
  struct Awaiter {
    bool await_ready() noexcept { return false; }
    template <class AwaitingPromise>
    std::coroutine_handle<> await_suspend(
        std::coroutine_handle<AwaitingPromise> awaiting) noexcept {
      handle.promise().set_awaiting(awaiting, awaiting.promise());
      handle.promise().mark_started();
      return handle;
    }
    T await_resume() { return handle.promise().take_result(); }
    std::coroutine_handle<promise_type> handle;
  };
  Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

  // For the executor: starts the task and runs it until it completes, stops
  // or waits, then returns where it stands. A task runs once: on a task that
  // has started this only returns where it stands.
  TaskState start() {
    if (handle_.promise().state() == TaskState::unstarted) {
      handle_.promise().mark_started();
      handle_.resume();
    }
    return handle_.promise().state();
  }

  // For the executor: the value of a completed task; rethrows the exception
  // that left its body, if one did.
  T take_result() { return handle_.promise().take_result(); }

 private:
  friend class detail::Promise<T>;
  explicit Task(std::coroutine_handle<promise_type> h) noexcept : handle_(h) {}
  void reset() noexcept {
    if (handle_) std::exchange(handle_, nullptr).destroy();
  }

  std::coroutine_handle<promise_type> handle_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

}  // namespace quill_rig::exec
