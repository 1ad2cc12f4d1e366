/*
 * Awaits top() inside a coroutine that an executor drives.
 */
#include "exec/task.h"

#include <gtest/gtest.h>

#include "exec/executor.h"

namespace quill_rig::exec {
namespace {

// @EXAMPLE@

TEST(header_example, exec_task) {
  auto check = []() -> Task<> { EXPECT_EQ(co_await top(), 43); };
  auto created = Executor::Builder().build();
  // Without this check, a coroutine that stopped before its EXPECT_EQ would pass.
  EXPECT_EQ(created.executor->block_on(check()), RunStatus::completed);
}

}  // namespace
}  // namespace quill_rig::exec
