// The abnormal stop's report and the stack trace, as the program ships: every
// trace runs with a private /usr/lib/debug (support/run.h), so that the
// machine's own debug files change no verdict.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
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

// Runs `program` with an empty /usr/lib/debug of its own, unless `options`
// names one.
RunResult run_traced(const std::string& program, RunOptions options) {
  ScratchDir empty;
  if (options.private_debug_dir.empty()) options.private_debug_dir = empty.path;
  return run(program, options);
}

RunResult run_without_command(std::vector<std::string> env) {
  return run_traced(quill_rig_binary(), {.argv = {"quill_rig"}, .env = std::move(env)});
}

// A run that could not have its own /usr/lib/debug says which step the
// machine denied.
#define SKIP_WITHOUT_PRIVATE_MOUNTS(r) \
  if ((r).status == kNoPrivateMounts)  \
  GTEST_SKIP() << "no mount namespace with a /usr/lib/debug of its own here: " << (r).err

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

// The trace is read by hand: <regex> cost more to compile than the rest of
// this file.

// Takes `prefix` off the front of `s`, if `s` starts with it.
bool take(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// Takes `suffix` off the end of `s`, if `s` ends with it.
bool take_suffix(std::string_view& s, std::string_view suffix) {
  if (!s.ends_with(suffix)) return false;
  s.remove_suffix(suffix.size());
  return true;
}

// Takes the longest run of bytes of `set` off the front of `s`, and returns
// it (empty if `s` starts with no such byte).
std::string_view take_run(std::string_view& s, std::string_view set) {
  const std::string_view run = s.substr(0, s.find_first_not_of(set));
  s.remove_prefix(run.size());
  return run;
}

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kHexDigits = "0123456789abcdef";

// The first line of `s`, which a newline or a carriage return ends (all of
// `s` if it holds neither).
std::string_view first_line(std::string_view s) {
  return s.substr(0, s.find_first_of("\r\n"));
}

// Whether the first line of `s` ends in a newline.
bool first_line_ends_in_newline(std::string_view s) {
  const std::size_t end = first_line(s).size();
  return end < s.size() && s[end] == '\n';
}

// The last line of `text`, if `text` ends in a newline and holds another
// before that line. Used only where the entry point's name is known.
[[maybe_unused]] std::optional<std::string_view> last_line(std::string_view text) {
  if (!take_suffix(text, "\n")) return std::nullopt;
  const std::size_t before = text.rfind('\n');
  if (before == std::string_view::npos) return std::nullopt;
  return text.substr(before + 1);
}

// A frame's line: "   3: what the frame is", indented by one space or more.
struct FrameLine {
  std::string_view number;
  std::string_view rest;  // what follows "3: ", to the end of the text
};

// The frame line that `s` starts with, or nullopt.
std::optional<FrameLine> frame_line(std::string_view s) {
  if (take_run(s, " ").empty()) return std::nullopt;
  const std::string_view number = take_run(s, kDigits);
  if (number.empty() || !take(s, ": ")) return std::nullopt;
  return FrameLine{number, s};
}

// Whether a line of `text` after its first one starts what `accepts` takes
// (given `text` from that line on).
template <typename Accepts>
bool some_later_line(std::string_view text, Accepts accepts) {
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    if (accepts(text.substr(at + 1))) return true;
  }
  return false;
}

// Whether `text` gives a line of src/main.cc: "at src/main.cc:45", ending a
// line.
bool names_a_line_of_main(std::string_view text) {
  constexpr std::string_view kAt = "at src/main.cc:";
  for (std::size_t at = text.find(kAt); at != std::string_view::npos; at = text.find(kAt, at + 1)) {
    std::string_view rest = text.substr(at + kAt.size());
    if (!take_run(rest, kDigits).empty() && rest.starts_with('\n')) return true;
  }
  return false;
}

// What follows the heading of a trace of named frames at the start of
// `trace`, or nullopt.
std::optional<std::string_view> after_named_heading(std::string_view trace) {
  if (take(trace, "stack trace:\n") ||
      take(trace, "stack trace (set QUILL_RIG_BACKTRACE=full for every frame):\n")) {
    return trace;
  }
  return std::nullopt;
}

TEST(stop_report, unset_or_zero_gives_the_report_and_the_hint) {
  for (auto env : std::vector<std::vector<std::string>>{{}, {"QUILL_RIG_BACKTRACE=0"}}) {
    RunResult r = run_quill_rig({.argv = {"quill_rig"}, .env = env});
    EXPECT_EQ(r.err, report_line() + kHint);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 101);
  }
}

// Standard input is closed in every run (support/run.h), so the reader's first
// descriptor is 0: under an emulator too, the frames are named.
TEST(stop_report, any_other_value_gives_the_programs_own_frames) {
  for (const char* setting : {"", "1", "yes"}) {
    RunResult r = run_without_command(trace_env(setting));
    SKIP_WITHOUT_PRIVATE_MOUNTS(r);
    EXPECT_TRUE(r.err.starts_with(report_line())) << r.err;
    EXPECT_EQ(r.err.find("note:"), std::string::npos);
    // Named frames with source lines, from the stopping task down to main.
    EXPECT_TRUE(some_later_line(r.err, [](std::string_view s) {
      const auto frame = frame_line(s);
      if (!frame || frame->number != "0") return false;
      std::string_view rest = frame->rest;
      return take(rest, "quill_rig::") &&
             first_line(rest).find("top_level_task") != std::string_view::npos;
    })) << r.err;
    EXPECT_TRUE(names_a_line_of_main(r.err)) << r.err;
    // main may hold an inlined call, whose number it shares: i386, 32-bit ARM
    // and riscv64 inline run into main.
    EXPECT_TRUE(some_later_line(r.err, [](std::string_view s) {
      const auto frame = frame_line(s);
      return (frame && frame->rest.starts_with("main\n")) ||
             (!take_run(s, " ").empty() && s.starts_with("main\n"));
    })) << r.err;
    EXPECT_EQ(r.err.find("__libc_start"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("abnormal_stop("), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 101);
  }
}

TEST(stop_report, full_gives_every_frame_to_the_outermost) {
  RunResult r = run_without_command(trace_env("full"));
  SKIP_WITHOUT_PRIVATE_MOUNTS(r);
  EXPECT_TRUE(r.err.starts_with(report_line())) << r.err;
  EXPECT_EQ(r.err.find("note:"), std::string::npos);
  // The trace's own frames too (the stop's may be gone into a tail call).
  EXPECT_NE(r.err.find("quill_rig::write_stack_trace("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("__libc_start"), std::string::npos) << r.err;
#if defined(__x86_64__)
  // The C library's entry point, where the unwinder finds no caller.
  const auto last = last_line(r.err);
  const auto frame = last ? frame_line(*last) : std::nullopt;
  EXPECT_TRUE(frame && frame->rest == "_start") << r.err;
#endif
  EXPECT_EQ(r.status, 101);
}

// Linked dynamically, the frames in the C library are named from the loaded
// object, which the reader may open as it opens the executable: among them
// __libc_start_main, which calls main.
TEST(stop_report, full_names_the_frames_of_a_loaded_object) {
  const RunResult r =
      run_traced(QUILL_RIG_DYNAMIC, {.argv = {"quill_rig"}, .env = trace_env("full")});
  SKIP_WITHOUT_PRIVATE_MOUNTS(r);
  EXPECT_TRUE(r.err.starts_with(report_line())) << r.err;
  EXPECT_TRUE(some_later_line(r.err, [](std::string_view s) {
    const auto frame = frame_line(s);
    return frame && first_line(frame->rest) == "__libc_start_main";
  })) << r.err;
  EXPECT_EQ(r.status, 101);
}

// The one exception the program can meet unwinds through the parse and the
// top-level task to main, which reports it: 100,000 arguments take 800 KB of
// views alone (1.6 MB with 64-bit pointers), more than a 512 KiB data limit
// leaves, which start-up fits in. With the trace, main is its one frame; the
// limit is a soft one, which the reader may raise to have room. The hint
// reads no debug file, and needs no /usr/lib/debug of its own.
void check_out_of_memory(const std::string& setting) {
  if (kAddressSanitizer || runs_under_emulator()) {
    GTEST_SKIP() << "the data limit would bind the sanitizer's or the emulator's own memory";
  }
  RunOptions options{.argv = {"quill_rig", "bench"},
                     .env = trace_env(setting),
                     .data_limit = 512 * 1024,
                     .data_limit_soft_only = true};
  options.argv.resize(100'002, "x");
  const bool traced = setting != "0";
  const RunResult r = traced ? run_traced(quill_rig_binary(), options) : run_quill_rig(options);
  SKIP_WITHOUT_PRIVATE_MOUNTS(r);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 101);
  EXPECT_TRUE(
      r.err.starts_with("thread 'main' stopped abnormally: std::bad_alloc, at src/main.cc:"))
      << r.err;
  EXPECT_EQ(r.out, "");
  const std::string after = r.err.substr(r.err.find('\n') + 1);
  if (!traced) {
    EXPECT_EQ(after, kHint);
    return;
  }
  EXPECT_TRUE(after_named_heading(after)) << r.err;
  EXPECT_NE(after.find("\n   0: main\n"), std::string::npos) << r.err;
  EXPECT_EQ(after.find("\n   1: "), std::string::npos) << r.err;
}

TEST(stop_report, running_out_of_memory_is_reported) {
  check_out_of_memory("0");
}

TEST(stop_report, running_out_of_memory_is_reported_with_main_as_the_traces_frame) {
  check_out_of_memory("1");
}

// Builds `bytes` in `path`.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

RunResult run_tool(std::vector<std::string> argv) {
  return run(argv[0], {.argv = argv, .build_machine_tool = true});
}

void objcopy(std::vector<std::string> args) {
  args.insert(args.begin(), QUILL_RIG_OBJCOPY);
  const RunResult r = run_tool(args);
  EXPECT_EQ(r.status, 0) << r.err;
}

// The tests' own program of the trace (support/trace_probe.cc), and the time
// limit its rows give it.
const std::string kProbe = QUILL_RIG_TRACE_PROBE;
const int kProbeLimitMs = runs_under_emulator() ? 8000 : 3000;

// The header of the section `name` in the ELF file `bytes`, of this
// program's class, or nullptr.
ElfW(Shdr) * find_section(std::string& bytes, const char* name) {
  ElfW(Ehdr) header;
  if (bytes.size() < sizeof header) return nullptr;
  std::memcpy(&header, bytes.data(), sizeof header);
  auto section = [&](unsigned i) {
    return reinterpret_cast<ElfW(Shdr)*>(bytes.data() + header.e_shoff + i * sizeof(ElfW(Shdr)));
  };
  const char* names = bytes.data() + section(header.e_shstrndx)->sh_offset;
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    if (std::strcmp(names + section(i)->sh_name, name) == 0) return section(i);
  }
  return nullptr;
}

// Where the debug file of `binary` lies in `debug_dir` (what the program
// sees as /usr/lib/debug), with the directories above it made.
std::string debug_path(const std::string& debug_dir, const std::string& binary) {
  std::string bytes = read_file(binary);
  const ElfW(Shdr)* note = find_section(bytes, ".note.gnu.build-id");
  std::string hex;
  // After the note's header and "GNU".
  for (std::size_t i = 16; note != nullptr && i < note->sh_size; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[note->sh_offset + i]);
    hex.push_back("0123456789abcdef"[byte >> 4]);
    hex.push_back("0123456789abcdef"[byte & 15]);
  }
  EXPECT_EQ(hex.size(), 40u) << "no build ID in " << binary;
  const std::string dir = debug_dir + "/.build-id/" + hex.substr(0, 2);
  std::filesystem::create_directories(dir);
  return dir + "/" + hex.substr(2) + ".debug";
}

// A zlib stream that inflates to `size` zero bytes, with the fixed Huffman
// codes: one literal, then copies of 258 bytes at distance 1.
std::string zeros_stream(std::uint64_t size) {
  std::string out = "\x78\x01";
  std::uint64_t bits = 0;
  int count = 0;
  auto put = [&](std::uint64_t value, int n) {  // least significant bit first
    bits |= value << count;
    count += n;
    while (count >= 8) {
      out.push_back(static_cast<char>(bits & 0xff));
      bits >>= 8;
      count -= 8;
    }
  };
  auto code = [&](unsigned value, int n) {  // Huffman codes: most significant bit first
    for (int i = n - 1; i >= 0; --i)
      put((value >> i) & 1, 1);
  };
  put(1, 1);      // the last block
  put(1, 2);      // fixed codes
  code(0x30, 8);  // literal 0
  for (std::uint64_t left = size - 1; left >= 258; left -= 258) {
    code(0xc5, 8);  // length 258
    code(0, 5);     // distance 1
  }
  code(0, 7);  // end of block
  if (count > 0) put(0, 8 - count);
  const std::uint64_t whole = 1 + (size - 1) / 258 * 258;
  const std::uint32_t adler = static_cast<std::uint32_t>((whole % 65521) << 16 | 1);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>(adler >> shift));
  return out;
}

// The debug file `whole`, its `sections` replaced by compressed ones (as
// Debian's debug packages compress theirs) that inflate to `size` zero bytes
// each: by default, its .debug_info to a gigabyte.
constexpr std::uint64_t kBombSize = 1 + 258 * std::uint64_t{4'000'000};
std::string decompression_bomb(const std::string& whole,
                               const std::vector<const char*>& sections = {".debug_info"},
                               std::uint64_t size = kBombSize) {
  std::string bytes = read_file(whole);
  ElfW(Chdr) chdr = {};
  chdr.ch_type = ELFCOMPRESS_ZLIB;
  chdr.ch_size = static_cast<decltype(chdr.ch_size)>(size);
  chdr.ch_addralign = 1;
  const std::string contents =
      std::string(reinterpret_cast<const char*>(&chdr), sizeof chdr) + zeros_stream(size);
  for (const char* name : sections) {
    ElfW(Shdr)* section = find_section(bytes, name);
    if (section == nullptr) {
      ADD_FAILURE() << "no " << name << " in " << whole;
      continue;
    }
    section->sh_flags |= SHF_COMPRESSED;
    section->sh_offset = static_cast<decltype(section->sh_offset)>(bytes.size());
    section->sh_size = static_cast<decltype(section->sh_size)>(contents.size());
    bytes += contents;
  }
  return bytes;
}

// Sections that each inflate to 11.8 MiB, inside the reader's bound alone.
constexpr std::uint64_t kSectionBombSize = 1 + 258 * std::uint64_t{48'000};

void pause_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The file `path` below /proc, or "" once its process is gone: a read of it
// then fails (ESRCH), which std::ifstream would throw.
std::string read_proc(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

// The state of the process `pid` (R, S, T, Z...), from /proc; 0 once it is
// gone.
char process_state(pid_t pid) {
  const std::string stat = read_proc("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t end_of_name = stat.rfind(')');
  return end_of_name != std::string::npos && end_of_name + 2 < stat.size() ? stat[end_of_name + 2]
                                                                           : 0;
}

// Waits until `accepts(pid)` holds, checking every millisecond; false if
// the process ends (or is gone) first.
template <typename Accepts>
bool wait_until(pid_t pid, Accepts accepts) {
  for (;;) {
    if (accepts(pid)) return true;
    const char state = process_state(pid);
    if (state == 0 || state == 'Z' || state == 'X') return false;
    pause_ms(1);
  }
}

// Whether the process sleeps in poll(2), where the program waits for its
// reader once the reader is under way (the kernel's /proc/PID/wchan).
bool polls(pid_t pid) {
  return read_proc("/proc/" + std::to_string(pid) + "/wchan").find("poll") != std::string::npos;
}

// The child of `pid` (its reader), or 0.
pid_t child_of(pid_t pid) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of(kDigits) != std::string::npos) continue;
    const std::string stat = read_proc(entry.path().string() + "/stat");
    const std::size_t end_of_name = stat.rfind(')');
    if (end_of_name == std::string::npos) continue;
    // After the name: the state, then the parent.
    std::istringstream fields(stat.substr(end_of_name + 1));
    char state;
    pid_t parent = 0;
    if (fields >> state >> parent && parent == pid) return std::stoi(name);
  }
  return 0;
}

// Sends `signal` to the program once it waits for its reader. A program
// that never waits (or a child that could not have its namespace) gets none,
// which the row's verdict shows.
std::function<void(pid_t)> send_when_waiting(int signal) {
  return [signal](pid_t pid) {
    if (wait_until(pid, polls)) ::kill(pid, signal);
  };
}

// Whether any thread of `pid` has not ended.
bool has_live_thread(pid_t pid) {
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const std::string stat = read_proc(task.path().string() + "/stat");
    const std::size_t end_of_name = stat.rfind(')');
    if (end_of_name != std::string::npos && end_of_name + 2 < stat.size() &&
        stat[end_of_name + 2] != 'Z' && stat[end_of_name + 2] != 'X')
      return true;
  }
  return false;
}

// Stops the program (as a debugger would) while it waits for its reader,
// which is still at work, until its time limit has passed and the reader has
// finished; then lets it go on. The reader is stopped beside it meanwhile,
// so that it cannot finish before the program is stopped.
void pause_past_the_limit(pid_t pid, int limit_ms) {
  if (!wait_until(pid, polls)) return;
  const pid_t reader = child_of(pid);
  ASSERT_NE(reader, 0) << "no reader";
  ::kill(-pid, SIGSTOP);  // the program's process group: it and its reader
  const auto stopped = std::chrono::steady_clock::now();
  auto is_stopped = [](pid_t p) { return process_state(p) == 'T'; };
  ASSERT_TRUE(wait_until(pid, is_stopped));
  // Stopped before it finished, so its text comes only after the limit.
  ASSERT_TRUE(wait_until(reader, is_stopped)) << "the reader had finished before the stop";
  // The program's deadline lies within the limit of the stop, in whole
  // milliseconds; what it reads after the deadline it reads late.
  std::this_thread::sleep_until(stopped + std::chrono::milliseconds(limit_ms + 2));
  ::kill(reader, SIGCONT);
  // Finished: every thread of it ended, its leader a zombie that the stopped
  // program cannot reap. An emulator's leader can end before its other
  // threads, which still hold the pipe open.
  while (has_live_thread(reader))
    pause_ms(1);
  ::kill(pid, SIGCONT);
}

// Watches files for any open of them (inotify's IN_OPEN), from its making
// on. A FIFO among them is held open for reading and writing, so that
// another's open of it, which would wait for a writer, completes and shows.
class OpenWatch {
 public:
  OpenWatch(const std::string& dir, const std::vector<std::string>& names) {
    if (names.empty()) return;
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) throw std::runtime_error("inotify_init1");
    for (const std::string& name : names) {
      const std::string path = dir + "/" + name;
      struct stat st;
      if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
        held_.push_back(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
      const int watch = ::inotify_add_watch(inotify_, path.c_str(), IN_OPEN);
      if (watch < 0) throw std::runtime_error("inotify_add_watch " + path);
      names_[watch] = name;
    }
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  ~OpenWatch() {
    for (const int fd : held_)
      ::close(fd);
    if (inotify_ >= 0) ::close(inotify_);
  }

  // The names opened since the watch began, once for each open.
  std::vector<std::string> opened() const {
    std::vector<std::string> names;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; inotify_ >= 0 && (n = ::read(inotify_, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if ((event->mask & IN_OPEN) != 0) names.push_back(names_.at(event->wd));
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int inotify_ = -1;
  std::vector<int> held_;
  std::map<int, std::string> names_;
};

// Faults that the trace must survive. Each runs a program in a directory of
// its own, with its own /usr/lib/debug: `prepare` sets both up (the second
// argument is what the program sees as /usr/lib/debug) and returns the
// program to run: the program as built, a copy of it, or the probe with
// `probe_args`.
struct TraceFault {
  const char* name;
  std::function<std::string(const std::string& dir, const std::string& debug_dir)> prepare;
  unsigned long stack_limit = 0;
  bool named = true;         // frames named, or listed as addresses
  bool build_id = true;      // a trace of addresses gives the build ID
  int build_id_digits = 40;  // in this many hexadecimal digits
  bool own_lines = true;     // a named trace gives the program's own source lines
  std::vector<std::string> probe_args = {};
  bool no_new_directories = false;
  bool no_kill = false;
  bool no_memfd = false;
  unsigned long file_size_limit = 0;
  unsigned long address_space_limit = 0;
  // What befalls the program once its report line is out.
  std::function<void(pid_t)> on_report = nullptr;
  int signal = 0;        // the signal that ends the program, if one does
  long max_rss_kib = 0;  // how large the program or its reader may grow, where that is the point
  // Files of the row's directory that the program never opens.
  std::vector<std::string> never_opened = {};
  // What the probe says of its reader's end (support/trace_probe.cc).
  const char* reader_end = "reader answered\n";
  std::vector<const char*> settings = {"1", "full"};
  // Signals the program starts with ignored, and blocked.
  std::vector<int> ignored_signals = {};
  std::vector<int> blocked_signals = {};
  // Why the row cannot run in this build, if it cannot: shown as a skip, so
  // that the rows left out are not forgotten.
  const char* not_here = nullptr;
};

// What follows the heading of a trace of addresses at the start of
// `trace`, which gives the build ID (in `id_digits` hexadecimal digits) if
// `build_id`, or nullopt.
std::optional<std::string_view> after_address_heading(std::string_view trace, bool build_id,
                                                      std::size_t id_digits) {
  if (!build_id) {
    if (take(trace, "stack trace (no symbols; file addresses in the executable):\n")) return trace;
    return std::nullopt;
  }
  if (!take(trace, "stack trace (no symbols; file addresses in the executable with build ID "))
    return std::nullopt;
  const std::string_view id = trace.substr(0, id_digits);
  if (id.size() != id_digits || id.find_first_not_of(kHexDigits) != std::string_view::npos)
    return std::nullopt;
  trace.remove_prefix(id_digits);
  if (take(trace, "):\n")) return trace;
  return std::nullopt;
}

// Whether `frames` starts with frame 0 named, on a line of its own.
bool starts_with_a_named_frame(std::string_view frames) {
  const auto frame = frame_line(frames);
  if (!frame || frame->number != "0" || frame->rest.empty()) return false;
  constexpr std::string_view kNameStarts = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_(";
  return kNameStarts.find(frame->rest[0]) != std::string_view::npos &&
         first_line_ends_in_newline(frame->rest);
}

// The hexadecimal digits of the address of frame 0, if `frames` starts with
// it on a line of its own ("   0: 0x1234").
std::optional<std::string_view> first_address(std::string_view frames) {
  const auto frame = frame_line(frames);
  if (!frame || frame->number != "0") return std::nullopt;
  std::string_view rest = frame->rest;
  if (!take(rest, "0x")) return std::nullopt;
  const std::string_view digits = take_run(rest, kHexDigits);
  if (digits.empty() || !rest.starts_with('\n')) return std::nullopt;
  return digits;
}

// The program, stripped, in `dir`.
std::string stripped_copy(const std::string& dir) {
  const std::string copy = dir + "/quill_rig";
  objcopy({"--strip-all", quill_rig_binary(), copy});
  return copy;
}

// Puts what `bytes` makes at the program's debug path, and runs the program
// (`stripped`: a stripped copy).
auto debug_file_of(std::function<std::string(const std::string& dir)> bytes,
                   bool stripped = false) {
  return [bytes, stripped](const std::string& dir, const std::string& debug_dir) {
    write_file(debug_path(debug_dir, quill_rig_binary()), bytes(dir));
    return stripped ? stripped_copy(dir) : quill_rig_binary();
  };
}

std::string only_debug(const std::string& binary, const std::string& dir) {
  const std::string file = dir + "/only.debug";
  objcopy({"--only-keep-debug", binary, file});
  return read_file(file);
}

// The program's debug file, with an alternate file (of a deduplicated debug
// file) named `alternate`, as its section .gnu_debugaltlink names it: the
// path, then the alternate's build ID.
std::string debug_with_alternate(const std::string& dir, const std::string& alternate) {
  only_debug(quill_rig_binary(), dir);
  write_file(dir + "/altlink", alternate + std::string(1 + 20, '\0'));
  objcopy({"--add-section", ".gnu_debugaltlink=" + dir + "/altlink", dir + "/only.debug",
           dir + "/alt.debug"});
  return read_file(dir + "/alt.debug");
}

// A copy of the program (`stripped`: without its symbols) whose debug link
// names quill_rig.dbg, which lies beside it as a FIFO: started as
// ./quill_rig, where libbacktrace would look it up in the working directory.
auto debug_link_to_fifo(bool stripped) {
  return [stripped](const std::string& dir, const std::string&) {
    const std::string linked = dir + "/quill_rig.dbg";
    objcopy({"--only-keep-debug", quill_rig_binary(), linked});
    std::vector<std::string> args = {"--add-gnu-debuglink=quill_rig.dbg"};
    if (stripped) args.push_back("--strip-all");
    args.insert(args.end(), {quill_rig_binary(), dir + "/quill_rig"});
    // objcopy reads the linked file for its checksum, from the working directory.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    objcopy(args);
    std::filesystem::current_path(here);
    std::filesystem::remove(linked);
    if (::mkfifo(linked.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    return std::string("./quill_rig");
  };
}

// Cuts the segment of notes that holds the build-ID note of the ELF file
// `bytes` (of this program's class) 4 bytes short of that note's end.
void cut_build_id_note(std::string& bytes) {
  const ElfW(Shdr)* note = find_section(bytes, ".note.gnu.build-id");
  ASSERT_NE(note, nullptr);
  ElfW(Ehdr) header;
  std::memcpy(&header, bytes.data(), sizeof header);
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    char* at = bytes.data() + header.e_phoff + i * sizeof(ElfW(Phdr));
    ElfW(Phdr) segment;
    std::memcpy(&segment, at, sizeof segment);
    if (segment.p_type == PT_NOTE && segment.p_offset <= note->sh_offset &&
        note->sh_offset < segment.p_offset + segment.p_filesz) {
      segment.p_filesz = segment.p_memsz = note->sh_offset + note->sh_size - 4 - segment.p_offset;
      std::memcpy(at, &segment, sizeof segment);
      return;
    }
  }
  ADD_FAILURE() << "no segment of notes holds the build-ID note";
}

// A decompression bomb of 26 MiB: past the room for the debug file's
// sections, but inside the reader's bound, so that a reader that inflated
// it would peak past 20 MiB rather than fail.
constexpr std::uint64_t kBomb26MiB = 1 + 258 * std::uint64_t{105'000};

// The header of the ELF file `bytes`, changed by `change`.
void change_header(std::string& bytes, const std::function<void(ElfW(Ehdr) &)>& change) {
  ElfW(Ehdr) header;
  std::memcpy(&header, bytes.data(), sizeof header);
  change(header);
  std::memcpy(bytes.data(), &header, sizeof header);
}

// The header of section `index` of the ELF file `bytes`.
ElfW(Shdr) * section_at(std::string& bytes, unsigned index) {
  ElfW(Ehdr) header;
  std::memcpy(&header, bytes.data(), sizeof header);
  return reinterpret_cast<ElfW(Shdr)*>(bytes.data() + header.e_shoff + index * sizeof(ElfW(Shdr)));
}

ElfW(Shdr) & section_named(std::string& bytes, const char* name) {
  ElfW(Shdr)* section = find_section(bytes, name);
  if (section == nullptr) throw std::runtime_error(std::string("no section ") + name);
  return *section;
}

// Names the section `from` of the ELF file `bytes` `to`, in a table of names
// of its own at the end of the file.
void rename_section(std::string& bytes, const char* from, const std::string& to) {
  ElfW(Ehdr) header;
  std::memcpy(&header, bytes.data(), sizeof header);
  ElfW(Shdr)& names = *section_at(bytes, header.e_shstrndx);
  std::string table = bytes.substr(names.sh_offset, names.sh_size);
  section_named(bytes, from).sh_name = static_cast<ElfW(Word)>(table.size());
  table += to + '\0';
  names.sh_offset = static_cast<decltype(names.sh_offset)>(bytes.size());
  names.sh_size = static_cast<decltype(names.sh_size)>(table.size());
  bytes += table;
}

// The program's debug file in `dir`, its .debug_info a bomb of `size` bytes
// in the GNU form: named .zdebug_info, "ZLIB" and the size in 8 bytes, most
// significant first, then the zlib stream, without SHF_COMPRESSED.
std::string gnu_bomb(const std::string& dir, std::uint64_t size) {
  std::string bytes = only_debug(quill_rig_binary(), dir);
  rename_section(bytes, ".debug_info", ".zdebug_info");
  std::string contents = "ZLIB";
  for (int shift = 56; shift >= 0; shift -= 8)
    contents.push_back(static_cast<char>(size >> shift));
  contents += zeros_stream(size);
  ElfW(Shdr)& section = section_named(bytes, ".zdebug_info");
  section.sh_flags &= ~static_cast<decltype(section.sh_flags)>(SHF_COMPRESSED);
  section.sh_offset = static_cast<decltype(section.sh_offset)>(bytes.size());
  section.sh_size = static_cast<decltype(section.sh_size)>(contents.size());
  return bytes + contents;
}

// The program's debug file in `dir`, with a 26 MiB bomb as its .debug_info,
// whose section is typed `type`.
std::string typed_bomb(const std::string& dir, ElfW(Word) type) {
  only_debug(quill_rig_binary(), dir);
  std::string bytes = decompression_bomb(dir + "/only.debug", {".debug_info"}, kBomb26MiB);
  section_named(bytes, ".debug_info").sh_type = type;
  return bytes;
}

// The program's debug file in `dir`, changed by `change`.
std::string changed_debug(const std::string& dir, const std::function<void(std::string&)>& change) {
  std::string bytes = only_debug(quill_rig_binary(), dir);
  change(bytes);
  return bytes;
}

// Whether the process `pid` has ended: gone, or a zombie not yet waited for.
bool has_ended(pid_t pid) {
  const char state = process_state(pid);
  return state == 0 || state == 'Z' || state == 'X';
}

// The debug file at `path`, rewritten in place (the same inode) until the
// program `pid` has ended, now as `good` is, now as `bomb`: copied by the
// kernel from those files, since the program's peak counts the pages that
// it starts with, the test's own among them.
struct InPlaceRewrite {
  std::string path, good, bomb;

  void until_ended(pid_t pid) const {
    const int to = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const int from[2] = {::open(bomb.c_str(), O_RDONLY | O_CLOEXEC),
                         ::open(good.c_str(), O_RDONLY | O_CLOEXEC)};
    if (to < 0 || from[0] < 0 || from[1] < 0) throw std::runtime_error("open " + path);
    // A bound on the rewrites only for a program that never ends, which the
    // row then reports.
    for (int i = 0; i < 100'000 && !has_ended(pid); ++i) {
      const int source = from[i % 2];
      struct stat st;
      off_t in = 0, out = 0;
      if (::fstat(source, &st) != 0) break;
      while (in < st.st_size) {
        const auto left = static_cast<std::size_t>(st.st_size - in);
        if (::copy_file_range(source, &in, to, &out, left, 0) <= 0) break;
      }
      if (in < st.st_size || ::ftruncate(to, st.st_size) != 0) break;
    }
    for (const int fd : {to, from[0], from[1]})
      ::close(fd);
  }
};

// The debug file of a stripped copy, its .debug_line 200 MiB past the end of
// the rest, in a sparse file at the debug path: the sections take a few MiB,
// but their span is far past the reader's bound.
std::string spread_apart(const std::string& dir, const std::string& debug_dir) {
  std::string bytes = only_debug(quill_rig_binary(), dir);
  ElfW(Shdr)& line = section_named(bytes, ".debug_line");
  const std::string contents = bytes.substr(line.sh_offset, line.sh_size);
  const std::uint64_t far = bytes.size() + (std::uint64_t{200} << 20);
  line.sh_offset = static_cast<decltype(line.sh_offset)>(far);
  const std::string path = debug_path(debug_dir, quill_rig_binary());
  write_file(path, bytes);
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(far));
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return stripped_copy(dir);
}

// Rows of a debug file whose section table libbacktrace would read by other
// rules than the reader's, of one it cannot copy, and of one that changes
// under the reader: the trace is the program's own, with its lines, and the
// reader stays inside its bound.
std::vector<TraceFault> section_table_rows() {
  // A reader that inflated 26 MiB would be past it; the sanitizer's shadow
  // and the emulator add their own.
  const long in_bound_kib = (kAddressSanitizer || runs_under_emulator() ? 120 : 20) * 1024;
  const auto rewrite = std::make_shared<InPlaceRewrite>();
  std::vector<TraceFault> rows = {
      {.name = "a 26 MiB bomb as a .debug_info typed SHT_NOBITS",
       .prepare =
           debug_file_of([](const std::string& dir) { return typed_bomb(dir, SHT_NOBITS); })},
      {.name = "a 26 MiB bomb as a .debug_info typed SHT_NULL",
       .prepare = debug_file_of([](const std::string& dir) { return typed_bomb(dir, SHT_NULL); })},
      {.name = "a 26 MiB bomb as a GNU-compressed .zdebug_info",
       .prepare = debug_file_of([](const std::string& dir) { return gnu_bomb(dir, kBomb26MiB); })},
      {.name = "a debug file whose e_shstrndx lies far past its section table",
       .prepare = debug_file_of([](const std::string& dir) {
         return changed_debug(dir, [](std::string& bytes) {
           change_header(bytes, [](ElfW(Ehdr) & header) { header.e_shstrndx = 0xfff0; });
         });
       })},
      {.name = "a debug file whose names lie in section 0x10000 by SHN_XINDEX",
       .prepare = debug_file_of([](const std::string& dir) {
         return changed_debug(dir, [](std::string& bytes) {
           section_at(bytes, 0)->sh_link = 0x10000;
           change_header(bytes, [](ElfW(Ehdr) & header) { header.e_shstrndx = SHN_XINDEX; });
         });
       })},
      {.name = "a debug file whose .strtab is a second symbol table",
       .prepare = debug_file_of([](const std::string& dir) {
         return changed_debug(
             dir, [](std::string& bytes) { section_named(bytes, ".strtab").sh_type = SHT_SYMTAB; });
       })},
      {.name = "a debug file whose .shstrtab is a second symbol table",
       .prepare = debug_file_of([](const std::string& dir) {
         return changed_debug(dir, [](std::string& bytes) {
           section_named(bytes, ".shstrtab").sh_type = SHT_SYMTAB;
         });
       })},
      {.name =
           "a debug file rewritten in place with a bomb, again and again, while the reader works",
       .prepare =
           [rewrite](const std::string& dir, const std::string& debug_dir) {
             rewrite->good = dir + "/only.debug";
             rewrite->bomb = dir + "/bomb.debug";
             rewrite->path = debug_path(debug_dir, quill_rig_binary());
             write_file(rewrite->path, only_debug(quill_rig_binary(), dir));
             write_file(rewrite->bomb,
                        decompression_bomb(rewrite->good, {".debug_info"}, kBomb26MiB));
             return quill_rig_binary();
           },
       .on_report = [rewrite](pid_t pid) { rewrite->until_ended(pid); }},
      // The copy is read: its sections lie side by side.
      {.name = "the debug file of a stripped copy, its sections 200 MiB apart in a sparse file",
       .prepare = spread_apart},
      // No copy: the program's own names.
      {.name = "the program's debug file, memfd_create refused",
       .prepare = debug_file_of(
           [](const std::string& dir) { return only_debug(quill_rig_binary(), dir); }),
       .no_memfd = true},
      {.name = "the program's debug file, under a file-size limit of 64 KiB",
       .prepare = debug_file_of(
           [](const std::string& dir) { return only_debug(quill_rig_binary(), dir); }),
       .file_size_limit = 64 * 1024},
      {.name = "the debug file of a stripped copy, compressed in the GNU form (.zdebug_*)",
       .prepare = debug_file_of(
           [](const std::string& dir) {
             only_debug(quill_rig_binary(), dir);
             objcopy({"--compress-debug-sections=zlib-gnu", dir + "/only.debug",
                      dir + "/compressed.debug"});
             return read_file(dir + "/compressed.debug");
           },
           true)},
  };
  for (TraceFault& row : rows)
    row.max_rss_kib = in_bound_kib;
  return rows;
}

// The rows: one test each, and one per setting, so that the rows that wait
// for the reader's time limit wait side by side. A named trace is the
// reader's answer, which it gives before its time limit or not at all: a
// fault that held the reader (a FIFO opened to read) leaves addresses. How
// long each row takes is bench/trace_memory.py's to measure.
const std::vector<TraceFault>& trace_faults() {
  static const std::vector<TraceFault> faults = [] {
    const auto program = [](const std::string&, const std::string&) { return quill_rig_binary(); };
    const auto probe = [](const std::string&, const std::string&) { return kProbe; };
    const std::string limit = std::to_string(kProbeLimitMs);
    // The emulator runs on the same stack as the program, and crashes on one
    // of 16 KiB before the program does anything.
    const char* const small_stack_not_here = kAddressSanitizer || runs_under_emulator()
                                                 ? "a 16 KiB stack: not under ASan or an emulator"
                                                 : nullptr;
    std::vector<TraceFault> rows = {
        {"a FIFO named linux-vdso.so.1 in the working directory",
         [](const std::string& dir, const std::string&) {
           if (::mkfifo((dir + "/linux-vdso.so.1").c_str(), 0600) != 0)
             throw std::runtime_error("mkfifo");
           return quill_rig_binary();
         }},
        {"a truncated ELF file named linux-vdso.so.1 in the working directory",
         [](const std::string& dir, const std::string&) {
           write_file(dir + "/linux-vdso.so.1", read_file(quill_rig_binary()).substr(0, 100'000));
           return quill_rig_binary();
         }},
        {"a stripped copy of the binary",
         [](const std::string& dir, const std::string&) { return stripped_copy(dir); }, 0, false},
        {"a copy started by a relative path",
         [](const std::string& dir, const std::string&) {
           std::filesystem::copy_file(quill_rig_binary(), dir + "/quill_rig");
           return std::string("./quill_rig");
         }},
        {.name = "a 16 KiB stack limit",
         .prepare = program,
         .stack_limit = 16 * 1024,
         .not_here = small_stack_not_here},
        {.name = "no directory can be made, as with /tmp read-only",
         .prepare = program,
         .no_new_directories = true},
        // The reader keeps a hard limit below its bound, which it cannot
        // raise, and names the frames within it.
        {.name = "an address-space limit of 20 MiB that the program cannot raise",
         .prepare = program,
         .address_space_limit = 20 * 1024 * 1024,
         .settings = {"1"},
         .not_here = kAddressSanitizer || runs_under_emulator()
                         ? "an address-space limit would bind the sanitizer's or the emulator's "
                           "own memory"
                         : nullptr},
        // At the debug path: the program's own debug file is used; anything
        // else there is passed over at once, for the executable's own names.
        {.name = "the debug file of a stripped copy",
         .prepare = debug_file_of(
             [](const std::string& dir) { return only_debug(quill_rig_binary(), dir); }, true)},
        {.name = "a FIFO at the debug path",
         .prepare =
             [](const std::string&, const std::string& debug_dir) {
               if (::mkfifo(debug_path(debug_dir, quill_rig_binary()).c_str(), 0600) != 0)
                 throw std::runtime_error("mkfifo");
               return quill_rig_binary();
             }},
        {.name = "a directory at the debug path",
         .prepare =
             [](const std::string&, const std::string& debug_dir) {
               std::filesystem::create_directory(debug_path(debug_dir, quill_rig_binary()));
               return quill_rig_binary();
             }},
        {.name = "an empty file at the debug path",
         .prepare = debug_file_of([](const std::string&) { return std::string(); })},
        {.name = "garbage at the debug path", .prepare = debug_file_of([](const std::string&) {
                                                std::mt19937 rng(18);
                                                std::string garbage(100'000, '\0');
                                                for (char& c : garbage)
                                                  c = static_cast<char>(rng());
                                                return garbage;
                                              })},
        {.name = "a truncated debug file", .prepare = debug_file_of([](const std::string& dir) {
                                             const std::string bytes =
                                                 only_debug(quill_rig_binary(), dir);
                                             return bytes.substr(0, bytes.size() / 2);
                                           })},
        {.name = "another program's debug file",
         .prepare = debug_file_of([](const std::string& dir) { return only_debug(kProbe, dir); })},
        {.name = "another program's debug file, for a stripped copy",
         .prepare =
             debug_file_of([](const std::string& dir) { return only_debug(kProbe, dir); }, true),
         .named = false},
        {.name = "a copy without a build-ID note",
         .prepare =
             [](const std::string& dir, const std::string&) {
               const std::string copy = dir + "/quill_rig";
               objcopy({"--remove-section=.note.gnu.build-id", quill_rig_binary(), copy});
               return copy;
             }},
        {.name = "a stripped copy without a build-ID note",
         .prepare =
             [](const std::string& dir, const std::string&) {
               const std::string copy = dir + "/quill_rig";
               objcopy({"--strip-all", "--remove-section=.note.gnu.build-id", quill_rig_binary(),
                        copy});
               return copy;
             },
         .named = false,
         .build_id = false},
        {.name = "a stripped copy whose build-ID note segment is cut 4 bytes short",
         .prepare =
             [](const std::string& dir, const std::string&) {
               const std::string copy = stripped_copy(dir);
               std::string bytes = read_file(copy);
               cut_build_id_note(bytes);
               write_file(copy, bytes);
               return copy;
             },
         .named = false,
         .build_id = false},
        // Its debug path would name a file ".debug": not looked up.
        {.name = "a stripped copy whose build ID is one byte, with its debug file",
         .prepare =
             [](const std::string& dir, const std::string& debug_dir) {
               std::string bytes = read_file(quill_rig_binary());
               const ElfW(Shdr)* note = find_section(bytes, ".note.gnu.build-id");
               if (note == nullptr) throw std::runtime_error("no build-ID note");
               ElfW(Nhdr) header;
               std::memcpy(&header, bytes.data() + note->sh_offset, sizeof header);
               header.n_descsz = 1;
               std::memcpy(bytes.data() + note->sh_offset, &header, sizeof header);
               const std::string copy = dir + "/one-byte";
               write_file(copy, bytes);
               std::string hex;
               const auto byte = static_cast<unsigned char>(bytes[note->sh_offset + 16]);
               hex.push_back("0123456789abcdef"[byte >> 4]);
               hex.push_back("0123456789abcdef"[byte & 15]);
               std::filesystem::create_directories(debug_dir + "/.build-id/" + hex);
               objcopy({"--only-keep-debug", copy, debug_dir + "/.build-id/" + hex + "/.debug"});
               objcopy({"--strip-all", copy, dir + "/quill_rig"});
               return dir + "/quill_rig";
             },
         .named = false,
         .build_id_digits = 2},
        {.name = "a decompression bomb at the debug path",
         .prepare = debug_file_of([](const std::string& dir) {
           only_debug(quill_rig_binary(), dir);
           return decompression_bomb(dir + "/only.debug");
         }),
         // Not inflated: its size is over the reader's bound.
         .max_rss_kib = static_cast<long>(kBombSize / 1024 / 2)},
        {.name = "a debug file whose symbol table is gigabytes of sparse zeros",
         .prepare =
             [](const std::string& dir, const std::string& debug_dir) {
               std::string bytes = only_debug(quill_rig_binary(), dir);
               ElfW(Shdr)* symtab = find_section(bytes, ".symtab");
               if (symtab == nullptr) throw std::runtime_error("no .symtab");
               // 64 GiB, or as close to 4 GiB as a 32-bit ELF file can say.
               using Size = decltype(symtab->sh_size);
               symtab->sh_size = static_cast<Size>(std::min<std::uint64_t>(
                   std::uint64_t{64} << 30, std::numeric_limits<Size>::max() - symtab->sh_offset));
               const std::uint64_t end = symtab->sh_offset + symtab->sh_size;
               const std::string path = debug_path(debug_dir, quill_rig_binary());
               write_file(path, bytes);
               std::filesystem::resize_file(path, std::max<std::uint64_t>(end, bytes.size()));
               return quill_rig_binary();
             },
         .max_rss_kib = 256 * 1024},
        {.name = "the compressed debug file of a stripped copy, as Debian ships it",
         .prepare = debug_file_of(
             [](const std::string& dir) {
               only_debug(quill_rig_binary(), dir);
               objcopy({"--compress-debug-sections=zlib", dir + "/only.debug",
                        dir + "/compressed.debug"});
               return read_file(dir + "/compressed.debug");
             },
             true)},
        {.name = "the debug file of a stripped copy, a section of it last in the file",
         .prepare = debug_file_of(
             [](const std::string& dir) {
               std::string bytes = only_debug(quill_rig_binary(), dir);
               ElfW(Shdr)* comment = find_section(bytes, ".comment");
               if (comment == nullptr) throw std::runtime_error("no .comment");
               const std::string contents = bytes.substr(comment->sh_offset, comment->sh_size);
               comment->sh_offset = static_cast<decltype(comment->sh_offset)>(bytes.size());
               return bytes + contents;
             },
             true)},
        {.name = "another build's debug file, for a stripped copy",
         .prepare = debug_file_of(
             [](const std::string& dir) {
               std::string bytes = only_debug(quill_rig_binary(), dir);
               const ElfW(Shdr)* note = find_section(bytes, ".note.gnu.build-id");
               if (note == nullptr) throw std::runtime_error("no build-ID note");
               bytes[note->sh_offset + note->sh_size - 1] ^= 1;  // the ID's last byte
               return bytes;
             },
             true),
         .named = false},
        {.name = "a debug file with a section beyond its end, for a stripped copy",
         .prepare = debug_file_of(
             [](const std::string& dir) {
               std::string bytes = only_debug(quill_rig_binary(), dir);
               ElfW(Shdr)* comment = find_section(bytes, ".comment");
               if (comment == nullptr) throw std::runtime_error("no .comment");
               comment->sh_offset = static_cast<decltype(comment->sh_offset)>(bytes.size() + 4096);
               return bytes;
             },
             true),
         .named = false},
        {.name = "a debug file whose section headers are of another size, for a stripped copy",
         .prepare = debug_file_of(
             [](const std::string& dir) {
               std::string bytes = only_debug(quill_rig_binary(), dir);
               ElfW(Ehdr) header;
               std::memcpy(&header, bytes.data(), sizeof header);
               header.e_shentsize = sizeof(ElfW(Shdr)) + 8;
               std::memcpy(bytes.data(), &header, sizeof header);
               return bytes;
             },
             true),
         .named = false},
        // Under the bound: read, and its garbage gives way to the program's own
        // debug information, which alone is then read. Linked dynamically (the
        // sanitizer's build), libbacktrace takes this file's symbol table all the
        // same, and names the frames without lines.
        {.name = "a decompression bomb of a megabyte at the debug path",
         .prepare = debug_file_of([](const std::string& dir) {
           only_debug(quill_rig_binary(), dir);
           return decompression_bomb(dir + "/only.debug", {".debug_info"}, 1 + 258 * 4'000);
         }),
         .own_lines = !kAddressSanitizer},
        // Each section inside the bound, together beyond it.
        {.name = "a debug file whose sections inflate beyond the bound only together",
         .prepare = debug_file_of([](const std::string& dir) {
           std::string bytes = only_debug(quill_rig_binary(), dir);
           // Those of them that this architecture's toolchain writes.
           std::vector<const char*> sections;
           for (const char* name : {".debug_info", ".debug_abbrev", ".debug_line", ".debug_str",
                                    ".debug_line_str", ".debug_rnglists", ".debug_aranges"}) {
             if (find_section(bytes, name) != nullptr) sections.push_back(name);
           }
           if (sections.size() < 2) throw std::runtime_error("fewer than two debug sections");
           return decompression_bomb(dir + "/only.debug", sections, kSectionBombSize);
         }),
         // A reader that inflated two of them would be past it; the
         // sanitizer's shadow and the emulator add their own.
         .max_rss_kib = (kAddressSanitizer || runs_under_emulator() ? 120 : 20) * 1024},
        // What the debug file or the program points to beyond the two files
        // is never read.
        {.name = "a debug file whose alternate file is a FIFO",
         .prepare = debug_file_of([](const std::string& dir) {
           if (::mkfifo((dir + "/alt.fifo").c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
           return debug_with_alternate(dir, dir + "/alt.fifo");
         }),
         .never_opened = {"alt.fifo"}},
        {.name = "a debug file whose alternate file is a truncated copy of it, for a stripped copy",
         .prepare = debug_file_of(
             [](const std::string& dir) {
               const std::string bytes = debug_with_alternate(dir, dir + "/alt.reg");
               write_file(dir + "/alt.reg", bytes.substr(0, bytes.size() / 2));
               return bytes;
             },
             true),
         .never_opened = {"alt.reg"}},
        {.name = "a debug file whose alternate file is /dev/tty",
         .prepare = debug_file_of(
             [](const std::string& dir) { return debug_with_alternate(dir, "/dev/tty"); })},
        {.name = "a relative debug link to a FIFO in the working directory",
         .prepare = debug_link_to_fifo(false),
         .never_opened = {"quill_rig.dbg"}},
        {.name = "a relative debug link to a FIFO in the working directory, for a stripped copy",
         .prepare = debug_link_to_fifo(true),
         .named = false,
         .never_opened = {"quill_rig.dbg"}},
        // What the program inherits from whoever starts it, across exec.
        {.name = "SIGCHLD ignored", .prepare = program, .ignored_signals = {SIGCHLD}},
        {.name = "SIGCHLD, SIGALRM and SIGPIPE ignored",
         .prepare = program,
         .ignored_signals = {SIGCHLD, SIGALRM, SIGPIPE}},
        {.name = "every signal blocked",
         .prepare = program,
         .blocked_signals =
             [] {
               std::vector<int> all;
               for (int signal = 1; signal < NSIG; ++signal)
                 all.push_back(signal);
               return all;
             }()},
        // The reader's time limit, and what ends the program while it waits.
        {.name = "a reader that never answers",
         .prepare = probe,
         .named = false,
         .probe_args = {limit, "-1"},
         .reader_end = "reader ended at the time limit\n",
         .settings = {"1"}},
        {.name = "a reader that never answers and cannot be killed",
         .prepare = probe,
         .named = false,
         .probe_args = {limit, "-1"},
         .no_kill = true,
         .reader_end = "reader left running\n",
         .settings = {"1"}},
        {.name = "paused past the time limit while the reader works",
         .prepare = probe,
         .probe_args = {limit, "1000"},
         .on_report = [](pid_t pid) { pause_past_the_limit(pid, kProbeLimitMs); },
         .reader_end = "reader answered, read after the time limit\n",
         .settings = {"1"}},
    };
    for (const auto& [name, signal] : {std::pair{"SIGTERM while the trace waits", SIGTERM},
                                       {"SIGINT while the trace waits", SIGINT},
                                       {"SIGHUP while the trace waits", SIGHUP}}) {
      rows.push_back({.name = name,
                      .prepare = probe,
                      .probe_args = {limit, "-1"},
                      .on_report = send_when_waiting(signal),
                      .signal = signal,
                      .settings = {"1"}});
    }
    for (TraceFault& row : section_table_rows())
      rows.push_back(std::move(row));
    return rows;
  }();
  return faults;
}

// One row of `trace_faults()`, under one value of QUILL_RIG_BACKTRACE.
struct TraceCase {
  const TraceFault* fault;
  const char* setting;
};

void PrintTo(const TraceCase& c, std::ostream* os) {
  *os << c.fault->name << ", QUILL_RIG_BACKTRACE=" << c.setting;
}

std::vector<TraceCase> trace_cases() {
  std::vector<TraceCase> cases;
  for (const TraceFault& fault : trace_faults()) {
    for (const char* setting : fault.settings)
      cases.push_back({&fault, setting});
  }
  return cases;
}

// The row's name as a test's: its words joined by underscores, then the setting.
std::string case_name(const ::testing::TestParamInfo<TraceCase>& info) {
  std::string name;
  for (const char* c = info.param.fault->name; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name.push_back(*c);
    } else if (!name.empty() && name.back() != '_') {
      name.push_back('_');
    }
  }
  if (name.back() != '_') name.push_back('_');
  return name + "_" + info.param.setting;
}

class stop_report_fault : public ::testing::TestWithParam<TraceCase> {};

// Runs the program as the row says and checks what it wrote.
TEST_P(stop_report_fault, the_trace_survives_it) {
  const TraceFault& fault = *GetParam().fault;
  if (fault.not_here != nullptr) GTEST_SKIP() << fault.not_here;
  ScratchDir dir;
  const std::string debug_dir = dir.path + "/debug";
  std::filesystem::create_directory(debug_dir);
  const bool probe = !fault.probe_args.empty();
  std::vector<std::string> argv = {probe ? "trace_probe" : "quill_rig"};
  argv.insert(argv.end(), fault.probe_args.begin(), fault.probe_args.end());
  const std::string program = fault.prepare(dir.path, debug_dir);
  const OpenWatch watch(dir.path, fault.never_opened);
  const RunResult r = run(program, {.argv = argv,
                                    .env = trace_env(GetParam().setting),
                                    .ignored_signals = fault.ignored_signals,
                                    .blocked_signals = fault.blocked_signals,
                                    .cwd = dir.path,
                                    .stack_limit = fault.stack_limit,
                                    .on_first_err = fault.on_report,
                                    .timeout_ms = 30'000,
                                    .no_new_directories = fault.no_new_directories,
                                    .no_kill = fault.no_kill,
                                    .no_memfd = fault.no_memfd,
                                    .file_size_limit = fault.file_size_limit,
                                    .address_space_limit = fault.address_space_limit,
                                    .private_debug_dir = debug_dir});
  SKIP_WITHOUT_PRIVATE_MOUNTS(r);
  if ((fault.no_new_directories || fault.no_kill || fault.no_memfd) && r.status == 125) {
    GTEST_SKIP() << "no seccomp filter here";
  }
  // Nothing of the program outlives it: its streams close when it ends.
  EXPECT_FALSE(r.timed_out);
  for (const std::string& name : watch.opened())
    ADD_FAILURE() << "the program opened " << name;
  if (fault.max_rss_kib != 0) {
    EXPECT_LE(r.max_rss_kib, fault.max_rss_kib);
  }
  if (fault.signal != 0) {
    EXPECT_EQ(r.signal, fault.signal);
    EXPECT_EQ(r.out, "") << "the signal came after the trace";
    return;
  }
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, probe ? fault.reader_end : "");
  const std::string line = probe ? "probe\n" : report_line();
  ASSERT_TRUE(r.err.starts_with(line)) << r.err;
  const std::string trace = r.err.substr(line.size());
  const std::optional<std::string_view> frames =
      fault.named ? after_named_heading(trace)
                  : after_address_heading(trace, fault.build_id,
                                          static_cast<std::size_t>(fault.build_id_digits));
  ASSERT_TRUE(frames) << r.err;
  const std::optional<std::string_view> address =
      fault.named ? std::nullopt : first_address(*frames);
  ASSERT_TRUE(fault.named ? starts_with_a_named_frame(*frames) : address.has_value()) << r.err;
  if (fault.named && !probe && fault.own_lines) {
    // The program's own lines, which no other program's debug file gives.
    EXPECT_TRUE(names_a_line_of_main(*frames)) << r.err;
  } else if (!fault.named) {
    // The addresses are those of the unstripped binary's code.
    const RunResult named =
        run_tool({QUILL_RIG_ADDR2LINE, "-f", "-e", probe ? kProbe : quill_rig_binary(),
                  "0x" + std::string(*address)});
    EXPECT_EQ(named.out.find("??"), std::string::npos) << named.out;
  }
}

INSTANTIATE_TEST_SUITE_P(, stop_report_fault, ::testing::ValuesIn(trace_cases()), case_name);

// A second trace in the same process shows its own frames only.
TEST(stop_report, a_second_trace_shows_only_its_own_frames) {
  const RunResult r =
      run_traced(kProbe, {.argv = {"trace_probe", std::to_string(kProbeLimitMs), "0", "twice"},
                          .env = trace_env("1")});
  SKIP_WITHOUT_PRIVATE_MOUNTS(r);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, "reader answered\nreader answered\n");
  const std::string heading = "stack trace (set QUILL_RIG_BACKTRACE=full for every frame):\n";
  const std::size_t first = r.err.find(heading);
  const std::size_t second = r.err.find(heading, first + 1);
  ASSERT_NE(second, std::string::npos) << r.err;
  EXPECT_NE(r.err.substr(first, second - first).find("outer_path"), std::string::npos) << r.err;
  const std::string last = r.err.substr(second + heading.size());
  std::string_view frame = last;
  EXPECT_TRUE(take(frame, "   0: ") && first_line(frame).ends_with("inner_path()") &&
              first_line_ends_in_newline(frame))
      << r.err;
  EXPECT_NE(last.find("\n   1: main\n"), std::string::npos) << r.err;
  EXPECT_EQ(last.find("\n   2: "), std::string::npos) << r.err;
  EXPECT_EQ(last.find("outer_path"), std::string::npos) << r.err;
}

// A trace of addresses shows the frames of a named one, under the same numbers.
TEST(stop_report, a_trace_of_addresses_shows_the_frames_of_a_named_one) {
  ScratchDir dir;
  const std::string stripped = stripped_copy(dir.path);
  const RunResult named =
      run_traced(quill_rig_binary(), {.argv = {"quill_rig"}, .env = trace_env("1")});
  SKIP_WITHOUT_PRIVATE_MOUNTS(named);
  const RunResult addresses = run_traced(stripped, {.argv = {"quill_rig"}, .env = trace_env("1")});
  // Each frame's number with its first source line, and each address.
  std::vector<std::pair<int, std::string>> named_frames;
  std::vector<std::string> address_frames;
  // A frame's line, or its source line ("     at src/main.cc:45"), each on
  // one line.
  auto numbered = [](std::string_view line) {
    const auto frame = frame_line(line);
    return frame && first_line(frame->rest) == frame->rest ? frame : std::nullopt;
  };
  auto source_line = [](std::string_view line) -> std::optional<std::string_view> {
    if (take_run(line, " ").empty() || !take(line, "at ") || line.empty() ||
        first_line(line) != line)
      return std::nullopt;
    return line;
  };
  std::istringstream named_lines(named.err), address_lines(addresses.err);
  for (std::string line; std::getline(named_lines, line);) {
    if (const auto frame = numbered(line)) {
      named_frames.emplace_back(std::stoi(std::string(frame->number)), "");
    } else if (const auto at = source_line(line);
               at && !named_frames.empty() && named_frames.back().second.empty()) {
      named_frames.back().second = *at;
    }
  }
  for (std::string line; std::getline(address_lines, line);) {
    const auto frame = numbered(line);
    std::string_view rest = frame ? frame->rest : "";
    if (!take(rest, "0x")) continue;
    const std::string_view digits = take_run(rest, kHexDigits);
    if (!digits.empty()) address_frames.emplace_back(digits);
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
