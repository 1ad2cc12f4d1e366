#include "stop/report.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "base/process.h"

namespace quill_rig {
namespace {

// The only test here that stops: the variable is read at a process's first stop.
TEST(abnormal_stop, the_hint_comes_with_the_first_stop_only_and_the_variable_is_read_once) {
  prepare_process();
  ::unsetenv("QUILL_RIG_BACKTRACE");
  testing::internal::CaptureStderr();
  report_abnormal_stop("first", SourceLocation{"src/a.cc", 1, 2});
  ::setenv("QUILL_RIG_BACKTRACE", "full", 1);  // too late: no trace
  report_abnormal_stop("second", SourceLocation{"src/b.cc", 30, 4});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "thread 'main' stopped abnormally: first, at src/a.cc:1:2\n"
            "note: set the environment variable QUILL_RIG_BACKTRACE=1 to display a stack trace\n"
            "thread 'main' stopped abnormally: second, at src/b.cc:30:4\n");
  ::unsetenv("QUILL_RIG_BACKTRACE");
}

}  // namespace
}  // namespace quill_rig
