// The abnormal stop's report and the stack-trace variable.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "support/file.h"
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

// Under AddressSanitizer every frame carries redzones, and the program runs
// out of a small stack long before its stop.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// The one exception the program can meet unwinds through the parse and the
// top-level task to main, which reports it: 100,000 arguments take 800 KB of
// views alone (1.6 MB with 64-bit pointers), more than a 512 KiB data limit
// leaves, which start-up fits in.
TEST(abnormal_stop, running_out_of_memory_is_reported) {
  if (kAddressSanitizer || runs_under_emulator()) {
    GTEST_SKIP() << "the data limit would bind the sanitizer's or the emulator's own memory";
  }
  RunOptions options{.argv = {"quill_rig", "bench"}, .data_limit = 512 * 1024};
  options.argv.resize(100'002, "x");
  const RunResult r = run_quill_rig(options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 101);
  EXPECT_TRUE(
      r.err.starts_with("thread 'main' stopped abnormally: std::bad_alloc, at src/main.cc:"))
      << r.err;
  EXPECT_EQ(r.out, "");
}

// A fresh directory, removed with what it holds.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    std::string name = ::testing::TempDir() + "quill_rig-trace-test-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = name;
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
};

// Builds `bytes` in `path`.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

RunResult run_tool(std::vector<std::string> argv) {
  return run(argv[0], {.argv = argv, .build_machine_tool = true});
}

// Faults that the trace must survive. Each runs the program in its own
// directory; `prepare` sets the directory up and returns the program to run.
struct TraceFault {
  const char* name;
  std::function<std::string(const std::string& dir)> prepare;
  unsigned long stack_limit = 0;
  bool named = true;  // frames named, or listed as addresses
};

const std::regex kNamedHeading(
    R"(^stack trace( \(set QUILL_RIG_BACKTRACE=full for every frame\))?:\n)");
const std::regex kNamedFrame(R"(^ +0: [A-Za-z_].*\n)");
const std::regex kAddressHeading(
    R"(^stack trace \(no symbols; file addresses in the executable with build ID [0-9a-f]{40}\):\n)");
const std::regex kAddressFrame(R"(^ +0: 0x([0-9a-f]+)\n)");

TEST(abnormal_stop, the_trace_survives_what_can_stand_in_its_way) {
  const TraceFault faults[] = {
      {"a FIFO named linux-vdso.so.1 in the working directory",
       [](const std::string& dir) {
         if (::mkfifo((dir + "/linux-vdso.so.1").c_str(), 0600) != 0)
           throw std::runtime_error("mkfifo");
         return quill_rig_binary();
       }},
      {"a truncated ELF file named linux-vdso.so.1 in the working directory",
       [](const std::string& dir) {
         write_file(dir + "/linux-vdso.so.1", read_file(quill_rig_binary()).substr(0, 100'000));
         return quill_rig_binary();
       }},
      {"a stripped copy of the binary",
       [](const std::string& dir) {
         const std::string copy = dir + "/quill_rig";
         EXPECT_EQ(run_tool({QUILL_RIG_OBJCOPY, "--strip-all", quill_rig_binary(), copy}).status,
                   0);
         return copy;
       },
       0, false},
      {"a copy started by a relative path",
       [](const std::string& dir) {
         std::filesystem::copy_file(quill_rig_binary(), dir + "/quill_rig");
         return std::string("./quill_rig");
       }},
      {"a 16 KiB stack limit", [](const std::string&) { return quill_rig_binary(); }, 16 * 1024},
  };
  // The emulator runs on the same stack as the program, and crashes on one
  // of 16 KiB before the program does anything.
  const bool small_stack_runs = !kAddressSanitizer && !runs_under_emulator();
  for (const TraceFault& fault : faults) {
    if (fault.stack_limit != 0 && !small_stack_runs) continue;
    for (const char* setting : {"1", "full"}) {
      SCOPED_TRACE(std::string(fault.name) + ", QUILL_RIG_BACKTRACE=" + setting);
      ScratchDir dir;
      const RunResult r =
          run(fault.prepare(dir.path), {.argv = {"quill_rig"},
                                        .env = {std::string("QUILL_RIG_BACKTRACE=") + setting},
                                        .cwd = dir.path,
                                        .stack_limit = fault.stack_limit});
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.status, 101);
      const std::string line = report_line();
      ASSERT_TRUE(r.err.starts_with(line)) << r.err;
      const std::string trace = r.err.substr(line.size());
      std::smatch heading;
      ASSERT_TRUE(std::regex_search(trace, heading, fault.named ? kNamedHeading : kAddressHeading))
          << r.err;
      const std::string frames = heading.suffix();
      std::smatch first;
      ASSERT_TRUE(std::regex_search(frames, first, fault.named ? kNamedFrame : kAddressFrame))
          << r.err;
      if (!fault.named) {
        // The addresses are those of the unstripped binary's code.
        const RunResult named =
            run_tool({QUILL_RIG_ADDR2LINE, "-f", "-e", quill_rig_binary(), "0x" + first[1].str()});
        EXPECT_EQ(named.out.find("??"), std::string::npos) << named.out;
      }
    }
  }
  // Shown as skipped, so that the row left out is not forgotten.
  if (!small_stack_runs) GTEST_SKIP() << "a 16 KiB stack: not under ASan or an emulator";
}

}  // namespace
}  // namespace quill_rig::testing
