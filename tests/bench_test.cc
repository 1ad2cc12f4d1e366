// The program run whole: the bench command and the outcomes around it.
#include <gtest/gtest.h>

#include <chrono>

#include "support/run.h"
#include "support/source.h"
#include "support/timestamp.h"

namespace quill_rig::testing {
namespace {

// The bench event with its timestamp masked, for the emitting statement as it
// stands in the source.
std::string bench_event() {
  const auto statement = find_in_source("src/main.cc", "QUILL_RIG_EVENT(");
  EXPECT_TRUE(statement) << "no event statement in src/main.cc";
  return "  \x1b[2mT\x1b[0m \x1b[32m INFO\x1b[0m \x1b[1;32mquill_rig\x1b[0m\x1b[32m: "
         "\x1b[32msome bench run\x1b[0m\n"
         "    \x1b[2;3mat\x1b[0m src/main.cc:" +
         std::to_string(statement ? statement->line : 0) + "\n\n";
}

TEST(bench, writes_one_event_and_exits_zero) {
  for (auto argv : std::vector<std::vector<std::string>>{
           {"quill_rig", "bench"}, {"/opt/tools/qr", "bench", "--"}, {"", "bench"}}) {
    RunResult r = run_quill_rig({.argv = argv});
    EXPECT_EQ(mask_timestamp(r.out), bench_event());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

std::int64_t now_in_microseconds() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

TEST(bench, the_timestamp_is_the_time_of_the_run) {
  const std::int64_t before = now_in_microseconds();
  RunResult r = run_quill_rig({.argv = {"quill_rig", "bench"}});
  const std::int64_t after = now_in_microseconds();
  const auto stamp = find_timestamp(r.out);
  ASSERT_TRUE(stamp) << r.out;
  EXPECT_LE(before, *stamp) << r.out;
  EXPECT_LE(*stamp, after) << r.out;
}

TEST(bench, the_first_argument_is_always_the_program_path) {
  // argv holding only "bench" is a command line without a command.
  RunResult r = run_quill_rig({.argv = {"bench"}});
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("not yet implemented"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 101);
}

TEST(bench, no_command_and_an_empty_vector_stop_abnormally) {
  for (auto argv : std::vector<std::vector<std::string>>{{}, {"quill_rig"}, {"quill_rig", "--"}}) {
    if (argv.empty() && runs_under_emulator()) continue;
    RunResult r = run_quill_rig({.argv = argv});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("not yet implemented"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 101);
  }
  // Shown as skipped, so that the row left out is not forgotten.
  if (runs_under_emulator()) GTEST_SKIP() << "qemu-user cannot start a program without argv[0]";
}

// A full non-blocking standard output that poll cannot wait on: the write
// fails at once, the sink says so, and the run still succeeds. Were the
// failed wait taken for room, the program would retry until the reader came.
TEST(bench, a_full_stream_that_cannot_be_waited_on_is_reported_at_once) {
#ifndef QUILL_RIG_STATIC_PROGRAM
  GTEST_SKIP() << "a dynamically linked program cannot load its libraries with no descriptor left";
#endif
  if (runs_under_emulator()) GTEST_SKIP() << "qemu-user opens files of its own at start-up";
  RunResult r = run_quill_rig({.argv = {"quill_rig", "bench"},
                               .out = Stream::nonblocking_pipe,
                               .pipe_room = 50,
                               .no_new_descriptors = true});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "[quill_rig::log] failed to write an event to standard output: Invalid argument\n\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace quill_rig::testing
