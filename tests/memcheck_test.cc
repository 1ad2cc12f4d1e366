// Every outcome of the program under memcheck: no invalid access, nothing
// definitely lost, and the program's own exit status and streams as without
// it. Runs the dynamically linked copy, whose allocator memcheck can replace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string_view>

#include "support/file.h"
#include "support/run.h"

namespace quill_rig::testing {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;  // after the program path
  std::vector<std::string> env;
  int status;
  bool writes_out, writes_err;
  Stream out = Stream::capture;
};

// Whether memcheck counted an allocation: "total heap usage: N allocs" with
// N above 0, written with thousands separators.
bool counts_allocations(std::string_view report) {
  constexpr std::string_view kUsage = "total heap usage: ";
  for (auto at = report.find(kUsage); at != std::string_view::npos;
       at = report.find(kUsage, at + 1)) {
    const std::string_view count = report.substr(at + kUsage.size());
    if (count.empty() || count[0] < '1' || count[0] > '9') continue;
    const auto end = count.find_first_not_of("0123456789,");
    if (end != std::string_view::npos && count.substr(end).starts_with(" allocs")) return true;
  }
  return false;
}

// The colour variables are set by every case: CI runs with CI set.
const std::vector<std::string> kPlain = {"NO_COLOR=1"};

const Case kCases[] = {
    {"bench", {"bench"}, kPlain, 0, true, false},
    {"bench_into_a_broken_pipe", {"bench"}, kPlain, 0, false, true, Stream::broken_pipe},
    {"no_command", {}, kPlain, 101, false, true},
    {"no_command_short_trace", {}, {"NO_COLOR=1", "QUILL_RIG_BACKTRACE=1"}, 101, false, true},
    {"no_command_full_trace", {}, {"NO_COLOR=1", "QUILL_RIG_BACKTRACE=full"}, 101, false, true},
    {"help_flag", {"--help"}, kPlain, 0, true, false},
    {"help_of_bench", {"help", "bench"}, kPlain, 0, true, false},
    {"help_of_help", {"help", "help"}, kPlain, 0, true, false},
    {"help_colored", {"-h"}, {"CLICOLOR_FORCE=1"}, 0, true, false},
    {"unexpected_argument", {"--foo=bar"}, kPlain, 2, false, true},
    {"unexpected_argument_with_tip", {"--hlep"}, kPlain, 2, false, true},
    {"unexpected_argument_after_dashdash", {"--", "bench"}, kPlain, 2, false, true},
    {"unexpected_word_after_bench", {"bench", "help"}, kPlain, 2, false, true},
    {"unrecognized_subcommand", {"foo"}, kPlain, 2, false, true},
    {"unrecognized_subcommand_with_tips", {"e"}, kPlain, 2, false, true},
    {"unrecognized_subcommand_not_utf8",
     {"b\xff"
      "nch"},
     kPlain,
     2,
     false,
     true},
    {"unrecognized_name_after_help", {"help", "help", "x"}, kPlain, 2, false, true},
    {"unexpected_value", {"--help=x"}, kPlain, 2, false, true},
    {"error_colored", {"bnch"}, {"CLICOLOR_FORCE=1"}, 2, false, true},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class memcheck : public ::testing::TestWithParam<Case> {};

#ifdef QUILL_RIG_MEMCHECK_SKIPPED
// What this build cannot run, shown as skipped rather than left out.
#define VALGRIND ""
#define QUILL_RIG_DYNAMIC ""
#endif

TEST_P(memcheck, finds_nothing_and_keeps_the_outcome) {
#ifdef QUILL_RIG_MEMCHECK_SKIPPED
  GTEST_SKIP() << QUILL_RIG_MEMCHECK_SKIPPED;
#endif
  const Case& c = GetParam();
  const std::string log =
      ::testing::TempDir() + "memcheck_" + c.name + "." + std::to_string(::getpid()) + ".log";
  RunOptions options;
  options.argv = {VALGRIND,
                  "--error-exitcode=99",
                  "--leak-check=full",
                  "--errors-for-leak-kinds=definite",
                  "--log-file=" + log,
                  QUILL_RIG_DYNAMIC};
  options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
  options.env = c.env;
  options.out = c.out;
  const RunResult r = run(VALGRIND, options);
  const std::string report = read_file(log);
  ::unlink(log.c_str());

  EXPECT_EQ(r.status, c.status) << report;
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
  // The allocator was replaced, so leaks could be seen.
  EXPECT_TRUE(counts_allocations(report)) << report;
  EXPECT_EQ(!r.out.empty(), c.writes_out) << r.out;
  EXPECT_EQ(!r.err.empty(), c.writes_err) << r.err;
}

INSTANTIATE_TEST_SUITE_P(outcomes, memcheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quill_rig::testing
