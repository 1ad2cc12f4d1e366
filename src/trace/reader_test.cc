#include "trace/reader.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace quill_rig::trace {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

std::string echo(const void* text) {
  return *static_cast<const std::string*>(text);
}

// Whether this process has no child left, running or ended and unreaped.
bool no_child_left() {
  return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// Larger than the pipe: it comes in many reads, most as large as they may be.
TEST(reader, returns_what_its_work_returns_whole_and_leaves_no_child) {
  std::string text;
  for (int i = 0; text.size() < 200'000; ++i)
    text += std::to_string(i) + '\n';
  const ReaderResult read = read_in_child(echo, &text, {});
  EXPECT_EQ(read.text.size(), text.size());
  EXPECT_TRUE(read.text == text) << "differs at byte " << read.text.find_first_of('\0');
  EXPECT_EQ(read.end, ReaderEnd::answered);
  EXPECT_TRUE(no_child_left());
  // A reader with nothing to say exits with status 1.
  const std::string empty;
  const ReaderResult nothing = read_in_child(echo, &empty, {});
  EXPECT_EQ(nothing.text, "");
  EXPECT_EQ(nothing.end, ReaderEnd::failed);
}

[[noreturn]] std::string crash(const void*) {
  ::abort();
}

TEST(reader, one_that_crashes_gives_no_text_and_is_waited_for) {
  const ReaderResult read = read_in_child(crash, nullptr, {});
  EXPECT_EQ(read.text, "");
  EXPECT_EQ(read.end, ReaderEnd::failed);
  EXPECT_TRUE(no_child_left());
}

TEST(reader, one_that_never_answers_is_ended_at_its_time_limit_and_waited_for) {
  const std::string text = "never";
  TraceSettings settings;
  settings.time_limit_ms = 100;
  settings.reader_delay_ms = -1;
  const ReaderResult read = read_in_child(echo, &text, settings);
  EXPECT_EQ(read.text, "");
  EXPECT_EQ(read.end, ReaderEnd::ended_at_limit);
  EXPECT_TRUE(no_child_left());
}

// With SIGCHLD ignored the kernel would reap the reader unwaited for; the
// disposition is the program's again afterwards.
TEST(reader, its_end_is_waited_for_with_sigchld_ignored) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before;
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &before), 0);
  const std::string text = "named";
  const ReaderResult read = read_in_child(echo, &text, {});
  EXPECT_EQ(read.text, text);
  EXPECT_EQ(read.end, ReaderEnd::answered);
  struct sigaction after;
  ::sigaction(SIGCHLD, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// Whether the reader could map a quarter of its bound, and twice its bound,
// of writable memory, and twice its bound of a file read-only, as
// libbacktrace maps a debug file (which the data limit does not count):
// "yes no no" when it is held to the bound.
std::string map_in_reader(const void*) {
  auto can_map = [](std::size_t bytes, int fd) {
    void* p =
        fd < 0 ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
               : ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return "no";
    ::munmap(p, bytes);
    return "yes";
  };
  const int file = ::memfd_create("debug file", MFD_CLOEXEC);
  if (file < 0 || ::ftruncate(file, 2 * kReaderMapLimit) != 0) return "no file";
  std::string out = std::string(can_map(kReaderMapLimit / 4, -1)) + " " +
                    can_map(2 * kReaderMapLimit, -1) + " " + can_map(2 * kReaderMapLimit, file);
  ::close(file);
  return out;
}

TEST(reader, maps_no_more_than_its_bound_beyond_what_the_program_has) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's shadow memory exceeds any such bound";
#ifdef QUILL_RIG_EMULATED
  GTEST_SKIP() << "the emulator holds no process to an address-space limit";
#endif
  EXPECT_EQ(read_in_child(map_in_reader, nullptr, {}).text, "yes no no");
  // A program with more mapped than the bound (a large heap at its stop)
  // leaves the reader the same room.
  const std::size_t large = 3 * kReaderMapLimit;
  void* heap = ::mmap(nullptr, large, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(heap, MAP_FAILED);
  EXPECT_EQ(read_in_child(map_in_reader, nullptr, {}).text, "yes no no");
  ::munmap(heap, large);
}

}  // namespace
}  // namespace quill_rig::trace
