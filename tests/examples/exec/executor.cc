/*
 * Expects a run to end as completed.
 */
#include "exec/executor.h"

#include <gtest/gtest.h>

namespace quill_rig::exec {
namespace {

Task<> top_level_task() {
  // Without this statement the empty body would not be a coroutine.
  co_return;
}

TEST(header_example, exec_executor) {
  // @EXAMPLE@
  EXPECT_EQ(status, RunStatus::completed);
}

}  // namespace
}  // namespace quill_rig::exec
