// The abnormal stop's report and the stack-trace variable.
#include <gtest/gtest.h>

#include <regex>

#include "support/run.h"

namespace quill_rig::testing {
namespace {

RunResult run_without_command(std::vector<std::string> env, Stream out = Stream::capture) {
  RunOptions options;
  options.argv = {"quill_rig"};
  options.env = std::move(env);
  options.out = out;
  return run(quill_rig_binary(), options);
}

const std::regex kReportLine(
    R"(^thread 'main' stopped abnormally: not yet implemented, at src/main\.cc:\d+:\d+\n)");
const std::string kHint =
    "note: set the environment variable QUILL_RIG_BACKTRACE=1 to display a stack trace\n";

TEST(abnormal_stop, unset_or_zero_gives_the_report_and_the_hint) {
  for (auto env : std::vector<std::vector<std::string>>{{}, {"QUILL_RIG_BACKTRACE=0"}}) {
    RunResult r = run_without_command(env);
    EXPECT_TRUE(std::regex_search(r.err, kReportLine)) << r.err;
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), kHint);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 101);
  }
}

TEST(abnormal_stop, any_other_value_gives_the_programs_own_frames) {
  for (auto env : std::vector<std::vector<std::string>>{
           {"QUILL_RIG_BACKTRACE="}, {"QUILL_RIG_BACKTRACE=1"}, {"QUILL_RIG_BACKTRACE=yes"}}) {
    RunResult r = run_without_command(env);
    EXPECT_TRUE(std::regex_search(r.err, kReportLine)) << r.err;
    EXPECT_EQ(r.err.find("note:"), std::string::npos);
    // Named frames with source lines, from the stopping task down to main.
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(\n +0: quill_rig::.*top_level_task)")))
        << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(at src/main\.cc:\d+\n)"))) << r.err;
    EXPECT_NE(r.err.find(": main\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("__libc_start"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("abnormal_stop("), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 101);
  }
}

TEST(abnormal_stop, full_gives_every_frame) {
  RunResult r = run_without_command({"QUILL_RIG_BACKTRACE=full"});
  EXPECT_TRUE(std::regex_search(r.err, kReportLine)) << r.err;
  EXPECT_EQ(r.err.find("note:"), std::string::npos);
  EXPECT_NE(r.err.find("quill_rig::report_abnormal_stop"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("__libc_start"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 101);
}

TEST(abnormal_stop, still_exits_101_when_the_streams_fail) {
  for (Stream s : {Stream::closed, Stream::dev_full, Stream::broken_pipe}) {
    RunOptions options;
    options.argv = {"quill_rig"};
    options.out = s;
    options.err = s;
    RunResult r = run(quill_rig_binary(), options);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.signal, 0);
  }
}

}  // namespace
}  // namespace quill_rig::testing
