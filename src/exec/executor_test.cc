/*
 * Runs small coroutines through the executor, or directly through the task's own start, and checks
 * how each ends: completed, stopped, stalled or by exception. Trackers held as coroutine locals
 * append their names to a log when their frame is destroyed, so the log shows what was released
 * and in which order. Text pushed after a stop or a wait would show up there only if the coroutine
 * had been resumed.
 */
#include "exec/executor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "exec/abnormal_stop.h"

namespace quill_rig::exec {
namespace {

Executor make_executor() {
  // The executor is moved out of the optional before the temporary build result dies at the end of
  // this statement.
  return std::move(*Executor::Builder().enable_all().build().executor);
}

Task<int> add(int a, int b) {
  co_return a + b;
}

Task<> sum_into(int& out) {
  int first = co_await add(1, 2);
  out = co_await add(first, 4);
}

TEST(executor, runs_nested_tasks_to_completion_on_the_calling_thread) {
  Executor executor = make_executor();
  int result = 0;
  EXPECT_EQ(executor.block_on(sum_into(result)), RunStatus::completed);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(Executor::current(), nullptr);
}

TEST(executor, is_current_only_during_a_run) {
  Executor executor = make_executor();
  Executor* seen = nullptr;
  auto probe = [](Executor** out) -> Task<> {
    *out = Executor::current();
    co_return;
  };
  executor.block_on(probe(&seen));
  EXPECT_EQ(seen, &executor);
  EXPECT_EQ(Executor::current(), nullptr);
}

Task<int> fail() {
  throw std::runtime_error("boom");
  // Never reached, but it makes this function a coroutine: the throw is then kept in the promise
  // and rethrown at the co_await, not thrown by the call itself.
  co_return 0;
}

Task<> await_failure() {
  co_await fail();
}

TEST(executor, an_exception_passes_out_of_the_run) {
  Executor executor = make_executor();
  EXPECT_THROW(executor.block_on(await_failure()), std::runtime_error);
}

// Records its destruction, to observe what a stopped task releases.
struct Tracker {
  std::vector<std::string>* log;
  std::string name;
  ~Tracker() { log->push_back(name); }
};

Task<> inner_stop(std::vector<std::string>& log) {
  Tracker inner{&log, "inner"};
  co_await abnormal_stop("test stop");
  log.push_back("resumed after the stop");
}

Task<> outer(std::vector<std::string>& log) {
  Tracker outer_local{&log, "outer"};
  // The awaited task is a temporary in this frame, created after outer_local, so destroying the
  // frame destroys the inner coroutine first.
  co_await inner_stop(log);
  log.push_back("outer went on");
}

TEST(executor, an_abnormal_stop_drops_the_task_innermost_first) {
  std::vector<std::string> log;
  {
    Executor executor = make_executor();
    testing::internal::CaptureStderr();
    EXPECT_EQ(executor.block_on(outer(log)), RunStatus::stopped);
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("test stop, at src/exec/executor_test.cc:"), std::string::npos) << report;
    log.push_back("run returned");
  }
  EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer", "run returned"}));
}

TEST(task, a_stop_ends_the_awaiting_tasks_and_none_is_resumed) {
  // Declared before the task so as to outlive it: the trackers still write here when the task is
  // destroyed.
  std::vector<std::string> log;
  Task<> task = outer(log);
  testing::internal::CaptureStderr();
  EXPECT_EQ(task.start(), TaskState::stopped);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(task.start(), TaskState::stopped);  // and nothing runs on
  EXPECT_EQ(log, std::vector<std::string>{});
}

Task<> wait_for_nothing(std::vector<std::string>& log) {
  Tracker local{&log, "waiting"};
  co_await std::suspend_always{};
  log.push_back("woken");
}

TEST(executor, a_task_that_waits_is_dropped_as_stalled) {
  std::vector<std::string> log;
  Executor executor = make_executor();
  EXPECT_EQ(executor.block_on(wait_for_nothing(log)), RunStatus::stalled);
  EXPECT_EQ(log, std::vector<std::string>{"waiting"});
}

// The name is taken by value so that the frame keeps its own copy; a reference to the caller's
// temporary would dangle by the time the task starts.
Task<> hold(std::vector<std::string>& log, std::string name) {
  Tracker local{&log, std::move(name)};
  co_await std::suspend_always{};
}

TEST(task, move_assignment_destroys_the_coroutine_it_replaces) {
  std::vector<std::string> log;
  {
    Task<> task = hold(log, "first");
    task.start();  // to its wait, with its local alive
    task = hold(log, "second");
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    task.start();
    // This leaves task with a null handle, so the assignment back finds no coroutine to destroy.
    Task<> moved = std::move(task);
    task = std::move(moved);  // back again, nothing destroyed
    EXPECT_EQ(log, std::vector<std::string>{"first"});
  }
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace quill_rig::exec
