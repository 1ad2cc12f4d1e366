// The program run whole: the bench command and the outcomes around it.
#include <gtest/gtest.h>

#include <regex>

#include "support/run.h"

namespace quill_rig::testing {
namespace {

RunResult run_quill_rig(std::vector<std::string> argv, Stream out = Stream::capture,
                        Stream err = Stream::capture) {
  RunOptions options;
  options.argv = std::move(argv);
  options.out = out;
  options.err = err;
  return run(quill_rig_binary(), options);
}

// The bench event with its timestamp replaced by T.
std::string mask_timestamp(const std::string& text) {
  static const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)");
  return std::regex_replace(text, stamp, "T");
}

const std::string kBenchEvent =
    "  \x1b[2mT\x1b[0m \x1b[32m INFO\x1b[0m \x1b[1;32mquill_rig\x1b[0m\x1b[32m: "
    "\x1b[32msome bench run\x1b[0m\n"
    "    \x1b[2;3mat\x1b[0m src/main.cc:LINE\n"
    "\n";

std::string bench_event() {
  // The line of the emitting statement, found once so the test survives edits.
  static const std::string expected = [] {
    RunResult r = run_quill_rig({"quill_rig", "bench"});
    std::smatch m;
    std::string out = r.out;
    EXPECT_TRUE(std::regex_search(out, m, std::regex(R"(src/main\.cc:(\d+)\n)")));
    std::string e = kBenchEvent;
    return e.replace(e.find("LINE"), 4, m[1].str());
  }();
  return expected;
}

TEST(bench, writes_one_event_and_exits_zero) {
  for (auto argv : std::vector<std::vector<std::string>>{
           {"quill_rig", "bench"}, {"/opt/tools/qr", "bench", "--"}, {"", "bench"}}) {
    RunResult r = run_quill_rig(argv);
    EXPECT_EQ(mask_timestamp(r.out), bench_event());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(bench, timestamp_is_the_current_utc_time) {
  RunResult r = run_quill_rig({"quill_rig", "bench"});
  const std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  char year[8];
  std::strftime(year, sizeof year, "%Y-", &utc);
  EXPECT_EQ(r.out.substr(0, 6), "  \x1b[2m");
  EXPECT_EQ(r.out.substr(6, 5), year);
}

TEST(bench, a_failed_write_is_noticed_on_stderr_and_the_status_stays_zero) {
  for (Stream out : {Stream::broken_pipe, Stream::dev_full}) {
    RunResult r = run_quill_rig({"quill_rig", "bench"}, out);
    const char* expected = out == Stream::broken_pipe
                               ? "[quill_rig::log] failed to write an event to standard output: "
                                 "Broken pipe\n\n"
                               : "[quill_rig::log] failed to write an event to standard output: "
                                 "No space left on device\n\n";
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.signal, 0);
  }
}

TEST(bench, a_closed_stdout_counts_as_success) {
  RunResult r = run_quill_rig({"quill_rig", "bench"}, Stream::closed);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(bench, the_first_argument_is_always_the_program_path) {
  // argv holding only "bench" is a command line without a command.
  RunResult r = run_quill_rig({"bench"});
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("not yet implemented"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 101);
}

TEST(bench, no_command_and_an_empty_vector_stop_abnormally) {
  for (auto argv : std::vector<std::vector<std::string>>{{}, {"quill_rig"}, {"quill_rig", "--"}}) {
    if (argv.empty() && runs_under_emulator()) continue;
    RunResult r = run_quill_rig(argv);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("not yet implemented"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 101);
  }
  // Shown as skipped, so that the row left out is not forgotten.
  if (runs_under_emulator()) GTEST_SKIP() << "qemu-user cannot start a program without argv[0]";
}

}  // namespace
}  // namespace quill_rig::testing
