// The abnormal stop's report and the stack-trace variable.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "support/file.h"
#include "support/run.h"
#include "support/source.h"

namespace quill_rig::testing {
namespace {

// Under AddressSanitizer every frame carries redzones, and the program runs
// out of a small stack long before its stop.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// The environment of a run that takes a trace. Under AddressSanitizer its
// frames move to a stack of their own (GCC 14's default, an option before),
// which the reader's switch of stacks must survive.
std::vector<std::string> trace_env(std::string setting) {
  std::vector<std::string> env = {"QUILL_RIG_BACKTRACE=" + setting};
  if (kAddressSanitizer) env.push_back("ASAN_OPTIONS=detect_stack_use_after_return=1");
  return env;
}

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
  for (const char* setting : {"", "1", "yes"}) {
    RunResult r = run_without_command(trace_env(setting));
    EXPECT_TRUE(r.err.starts_with(report_line())) << r.err;
    EXPECT_EQ(r.err.find("note:"), std::string::npos);
    // Named frames with source lines, from the stopping task down to main.
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(\n +0: quill_rig::.*top_level_task)")))
        << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(at src/main\.cc:\d+\n)"))) << r.err;
    // main may hold an inlined call, whose number it shares.
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(\n +(\d+: )?main\n)"))) << r.err;
    EXPECT_EQ(r.err.find("__libc_start"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("abnormal_stop("), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 101);
  }
}

TEST(abnormal_stop, full_gives_every_frame) {
  RunResult r = run_without_command(trace_env("full"));
  EXPECT_TRUE(r.err.starts_with(report_line())) << r.err;
  EXPECT_EQ(r.err.find("note:"), std::string::npos);
  // The trace's own frames too (the stop's may be gone into a tail call).
  EXPECT_NE(r.err.find("quill_rig::write_stack_trace("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("__libc_start"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 101);
}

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

// The copy of the program with the trace's seams: it looks for debug
// information under the build tree, waits 3 s for its reader (8 s under an
// emulator), and has a reader that answers late or never when a file says so.
#ifdef QUILL_RIG_SEAMS
constexpr bool kSeams = true;
const std::string kSeamsBinary = QUILL_RIG_SEAMS;
const std::string kSeamsDir = QUILL_RIG_SEAMS_DIR;
constexpr int kSeamsTimeoutMs = QUILL_RIG_SEAMS_TIMEOUT_MS;
#else
constexpr bool kSeams = false;
const std::string kSeamsBinary;
const std::string kSeamsDir;
constexpr int kSeamsTimeoutMs = 0;
#endif

// The seams' directory, emptied for the next row.
void reset_seams() {
  std::filesystem::remove_all(kSeamsDir);
  std::filesystem::create_directories(kSeamsDir + "/debug");
}

// Where the seams' copy looks for its debug information; the directories
// above it exist.
std::string seams_debug_path(const std::string& scratch) {
  const std::string note = scratch + "/build-id.note";
  EXPECT_EQ(
      run_tool({QUILL_RIG_OBJCOPY, "--dump-section", ".note.gnu.build-id=" + note, kSeamsBinary})
          .status,
      0);
  const std::string bytes = read_file(note);
  std::string hex;
  for (std::size_t i = 16; i < bytes.size(); ++i) {  // after the note's header and "GNU"
    hex.push_back("0123456789abcdef"[static_cast<unsigned char>(bytes[i]) >> 4]);
    hex.push_back("0123456789abcdef"[static_cast<unsigned char>(bytes[i]) & 15]);
  }
  EXPECT_EQ(hex.size(), 40u) << "no build ID in " << kSeamsBinary;
  const std::string dir = kSeamsDir + "/debug/.build-id/" + hex.substr(0, 2);
  std::filesystem::create_directories(dir);
  return dir + "/" + hex.substr(2) + ".debug";
}

// Puts `bytes` at the seams' debug path, and runs the seams' copy.
std::function<std::string(const std::string&)> debug_file_of(
    std::function<std::string(const std::string&)> bytes) {
  return [bytes](const std::string& dir) {
    write_file(seams_debug_path(dir), bytes(dir));
    return kSeamsBinary;
  };
}

// Makes the seams' reader answer `ms` milliseconds late, or never (0).
std::function<std::string(const std::string&)> reader_late(int ms) {
  return [ms](const std::string&) {
    write_file(kSeamsDir + "/reader-delay", ms > 0 ? std::to_string(ms) : "");
    return kSeamsBinary;
  };
}

void pause_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sends `signal` to the program once its reader is under way.
std::function<void(pid_t)> send_when_waiting(int signal) {
  return [signal](pid_t pid) {
    pause_ms(300);
    ::kill(pid, signal);
  };
}

// Faults that the trace must survive. Each runs the program in its own
// directory; `prepare` sets the directory up and returns the program to run.
struct TraceFault {
  const char* name;
  std::function<std::string(const std::string& dir)> prepare;
  unsigned long stack_limit = 0;
  bool named = true;   // frames named, or listed as addresses
  bool seams = false;  // runs the seams' copy
  bool no_new_directories = false;
  // What befalls the program once its report line is out.
  std::function<void(pid_t)> on_report = nullptr;
  int signal = 0;  // the signal that ends the program, if one does
  int max_ms = 0;  // how long the run may take, where that is the point
  std::vector<const char*> settings = {"1", "full"};
};

const std::regex kNamedHeading(
    R"(^stack trace( \(set QUILL_RIG_BACKTRACE=full for every frame\))?:\n)");
const std::regex kNamedFrame(R"(^ +0: [A-Za-z_].*\n)");
const std::regex kAddressHeading(
    R"(^stack trace \(no symbols; file addresses in the executable with build ID [0-9a-f]{40}\):\n)");
const std::regex kAddressFrame(R"(^ +0: 0x([0-9a-f]+)\n)");

// Runs the program as `fault` says and checks what it wrote; a row that
// cannot run here is added to `skipped`.
void check_trace(const TraceFault& fault, const char* setting, std::vector<std::string>& skipped) {
  ScratchDir dir;
  if (fault.seams) reset_seams();
  const RunResult r =
      run(fault.prepare(dir.path), {.argv = {"quill_rig"},
                                    .env = trace_env(setting),
                                    .cwd = dir.path,
                                    .stack_limit = fault.stack_limit,
                                    .on_first_err = fault.on_report,
                                    .timeout_ms = 15'000,
                                    .no_new_directories = fault.no_new_directories});
  if (fault.seams) reset_seams();
  // Nothing of the program outlives it: its streams close when it ends.
  EXPECT_FALSE(r.timed_out);
  if (fault.max_ms != 0) {
    EXPECT_LE(r.elapsed_ms, fault.max_ms);
  }
  if (fault.signal != 0) {
    EXPECT_EQ(r.signal, fault.signal);
    return;
  }
  if (fault.no_new_directories && r.status == 125) {
    const std::string reason = std::string(fault.name) + ": no seccomp filter here";
    if (skipped.empty() || skipped.back() != reason) skipped.push_back(reason);
    return;
  }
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
  ASSERT_TRUE(std::regex_search(frames, first, fault.named ? kNamedFrame : kAddressFrame)) << r.err;
  if (fault.named) {
    EXPECT_TRUE(std::regex_search(frames, std::regex(R"(at src/main\.cc:\d+\n)"))) << r.err;
  } else {
    // The addresses are those of the unstripped binary's code.
    const RunResult named =
        run_tool({QUILL_RIG_ADDR2LINE, "-f", "-e", fault.seams ? kSeamsBinary : quill_rig_binary(),
                  "0x" + first[1].str()});
    EXPECT_EQ(named.out.find("??"), std::string::npos) << named.out;
  }
}

TEST(abnormal_stop, the_trace_survives_what_can_stand_in_its_way) {
  std::mt19937 rng(18);
  const std::string garbage = [&rng] {
    std::string g(100'000, '\0');
    for (char& c : g)
      c = static_cast<char>(rng());
    return g;
  }();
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
      {.name = "no directory can be made, as with /tmp read-only",
       .prepare = [](const std::string&) { return quill_rig_binary(); },
       .no_new_directories = true},
      // Debug information by build ID, in the seams' copy: used when it is
      // whole, passed over at once when it is not.
      {.name = "the debug file of a stripped copy",
       .prepare =
           [](const std::string& dir) {
             const std::string copy = dir + "/quill_rig";
             EXPECT_EQ(run_tool({QUILL_RIG_OBJCOPY, "--only-keep-debug", kSeamsBinary,
                                 seams_debug_path(dir)})
                           .status,
                       0);
             EXPECT_EQ(run_tool({QUILL_RIG_OBJCOPY, "--strip-all", kSeamsBinary, copy}).status, 0);
             return copy;
           },
       .seams = true},
      {.name = "a FIFO at the debug path",
       .prepare =
           [](const std::string& dir) {
             if (::mkfifo(seams_debug_path(dir).c_str(), 0600) != 0)
               throw std::runtime_error("mkfifo");
             return kSeamsBinary;
           },
       .seams = true,
       .max_ms = kSeamsTimeoutMs},
      {.name = "a directory at the debug path",
       .prepare =
           [](const std::string& dir) {
             std::filesystem::create_directory(seams_debug_path(dir));
             return kSeamsBinary;
           },
       .seams = true},
      {.name = "an empty file at the debug path",
       .prepare = debug_file_of([](const std::string&) { return std::string(); }),
       .seams = true},
      {.name = "garbage at the debug path",
       .prepare = debug_file_of([garbage](const std::string&) { return garbage; }),
       .seams = true},
      {.name = "a truncated debug file",
       .prepare = debug_file_of([](const std::string& dir) {
         const std::string whole = dir + "/whole.debug";
         EXPECT_EQ(run_tool({QUILL_RIG_OBJCOPY, "--only-keep-debug", kSeamsBinary, whole}).status,
                   0);
         const std::string bytes = read_file(whole);
         return bytes.substr(0, bytes.size() / 2);
       }),
       .seams = true},
      // The reader's time limit, and what ends the program while it waits.
      {.name = "a reader that never answers",
       .prepare = reader_late(0),
       .named = false,
       .seams = true,
       .max_ms = kSeamsTimeoutMs + 3000,
       .settings = {"1"}},
      {.name = "paused past the time limit while the reader works",
       .prepare = reader_late(1000),
       .seams = true,
       .on_report =
           [](pid_t pid) {
             pause_ms(200);  // the reader has started, and is at work
             ::kill(pid, SIGSTOP);
             pause_ms(kSeamsTimeoutMs + 500);
             ::kill(pid, SIGCONT);
           },
       .settings = {"1"}},
      {.name = "SIGTERM while the trace waits",
       .prepare = reader_late(0),
       .seams = true,
       .on_report = send_when_waiting(SIGTERM),
       .signal = SIGTERM,
       .settings = {"1"}},
      {.name = "SIGINT while the trace waits",
       .prepare = reader_late(0),
       .seams = true,
       .on_report = send_when_waiting(SIGINT),
       .signal = SIGINT,
       .settings = {"1"}},
      {.name = "SIGHUP while the trace waits",
       .prepare = reader_late(0),
       .seams = true,
       .on_report = send_when_waiting(SIGHUP),
       .signal = SIGHUP,
       .settings = {"1"}},
  };
  // The emulator runs on the same stack as the program, and crashes on one
  // of 16 KiB before the program does anything.
  const bool small_stack_runs = !kAddressSanitizer && !runs_under_emulator();
  std::vector<std::string> skipped;
  if (!small_stack_runs) skipped.push_back("a 16 KiB stack: not under ASan or an emulator");
  if (!kSeams) skipped.push_back("the seams' rows: no copy of the program with seams");
  for (const TraceFault& fault : faults) {
    if (fault.stack_limit != 0 && !small_stack_runs) continue;
    if (fault.seams && !kSeams) continue;
    for (const char* setting : fault.settings) {
      SCOPED_TRACE(std::string(fault.name) + ", QUILL_RIG_BACKTRACE=" + setting);
      check_trace(fault, setting, skipped);
    }
  }
  // Shown as skipped, so that the rows left out are not forgotten.
  if (!skipped.empty()) {
    std::string reasons;
    for (const std::string& s : skipped)
      reasons += (reasons.empty() ? "" : "; ") + s;
    GTEST_SKIP() << reasons;
  }
}

// A trace of addresses shows the frames of a named one, under the same numbers.
TEST(abnormal_stop, a_trace_of_addresses_shows_the_frames_of_a_named_one) {
  ScratchDir dir;
  const std::string stripped = dir.path + "/quill_rig";
  ASSERT_EQ(run_tool({QUILL_RIG_OBJCOPY, "--strip-all", quill_rig_binary(), stripped}).status, 0);
  const RunResult named = run(quill_rig_binary(), {.argv = {"quill_rig"}, .env = trace_env("1")});
  const RunResult addresses = run(stripped, {.argv = {"quill_rig"}, .env = trace_env("1")});
  // Each frame's number with its first source line, and each address.
  std::vector<std::pair<int, std::string>> named_frames;
  std::vector<std::string> address_frames;
  const std::regex numbered(R"( +(\d+): (0x([0-9a-f]+))?.*)"), at(R"( +at (.+))");
  std::istringstream named_lines(named.err), address_lines(addresses.err);
  std::smatch m;
  for (std::string line; std::getline(named_lines, line);) {
    if (std::regex_match(line, m, numbered)) {
      named_frames.emplace_back(std::stoi(m[1]), "");
    } else if (std::regex_match(line, m, at) && !named_frames.empty() &&
               named_frames.back().second.empty()) {
      named_frames.back().second = m[1];
    }
  }
  for (std::string line; std::getline(address_lines, line);) {
    if (std::regex_match(line, m, numbered) && m[3].matched) address_frames.push_back(m[3]);
  }
  ASSERT_FALSE(named_frames.empty()) << named.err;
  ASSERT_EQ(named_frames.size(), address_frames.size()) << named.err << addresses.err;
  for (std::size_t f = 0; f < named_frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    EXPECT_EQ(named_frames[f].first, static_cast<int>(f));
    if (named_frames[f].second.empty()) continue;
    // addr2line gives the innermost line at an address, as the named trace's
    // first line of a frame.
    RunResult line =
        run_tool({QUILL_RIG_ADDR2LINE, "-e", quill_rig_binary(), "0x" + address_frames[f]});
    std::string where = line.out.substr(0, line.out.find_first_of(" \n"));
    while (where.starts_with("./"))
      where.erase(0, 2);
    EXPECT_EQ(where, named_frames[f].second);
  }
}

}  // namespace
}  // namespace quill_rig::testing
