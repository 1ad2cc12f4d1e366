// The abnormal stop's report and the stack-trace variable.
#include <gtest/gtest.h>

#include <regex>

#include "support/run.h"
#include "support/source.h"

namespace quill_rig::testing {
namespace {

RunResult run_without_command(std::vector<std::string> env) {
  return run_quill_rig({.argv = {"quill_rig"}, .env = std::move(env)});
}

// The report line for the stop at the dispatch, located where the stopping
// statement stands in the source: g++ places a call at its opening
// parenthesis, clang at the start of the callee's name.
std::string report_line() {
  const std::string_view callee = "abnormal_stop(";
  const auto at = find_in_source("src/main.cc", std::string(callee) + "\"not yet implemented\")");
  EXPECT_TRUE(at) << "no stopping statement in src/main.cc";
  if (!at) return "";
#if defined(__clang__)
  const int column = at->column;
#else
  const int column = at->column + static_cast<int>(callee.size()) - 1;
#endif
  return "thread 'main' stopped abnormally: not yet implemented, at src/main.cc:" +
         std::to_string(at->line) + ":" + std::to_string(column) + "\n";
}

const std::string kHint =
    "note: set the environment variable QUILL_RIG_BACKTRACE=1 to display a stack trace\n";

TEST(abnormal_stop, unset_or_zero_gives_the_report_and_the_hint) {
  for (auto env : std::vector<std::vector<std::string>>{{}, {"QUILL_RIG_BACKTRACE=0"}}) {
    RunResult r = run_without_command(env);
    EXPECT_EQ(r.err, report_line() + kHint);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 101);
  }
}

TEST(abnormal_stop, any_other_value_gives_the_programs_own_frames) {
  for (auto env : std::vector<std::vector<std::string>>{
           {"QUILL_RIG_BACKTRACE="}, {"QUILL_RIG_BACKTRACE=1"}, {"QUILL_RIG_BACKTRACE=yes"}}) {
    RunResult r = run_without_command(env);
    EXPECT_TRUE(r.err.starts_with(report_line())) << r.err;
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
  EXPECT_TRUE(r.err.starts_with(report_line())) << r.err;
  EXPECT_EQ(r.err.find("note:"), std::string::npos);
  EXPECT_NE(r.err.find("quill_rig::report_abnormal_stop"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("__libc_start"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 101);
}

}  // namespace
}  // namespace quill_rig::testing
