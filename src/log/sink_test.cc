/*
 * Exercises the sink through its public entry points: installation, the thresholds, the two
 * emitting macros and the facade. Installation changes process-wide state that cannot be undone,
 * so a test that touches it runs its body in a child process and reports back through the exit
 * status. Inside the child the order is to install, usually with a pinned clock, then to capture
 * standard output, emit, and compare the bytes. Standard error and malloc calls are observed
 * through a helper and a linker wrap of their own.
 */
#include "log/sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "log/event.h"
#include "log/facade.h"
#include "log/format.h"

// The test program's calls of malloc (-Wl,--wrap=malloc), those of the
// buffers that events are rendered into among them.
std::atomic<long> mallocs{0};
// The linker binds this name to the real malloc and sends calls of malloc to the wrapper below. C
// linkage keeps both names as the linker expects them.
extern "C" void* __real_malloc(std::size_t n);
extern "C" void* __wrap_malloc(std::size_t n) {
  // Only the total matters and it orders no other memory, so relaxed is enough. Nothing here may
  // allocate, or the wrapper would call itself.
  mallocs.fetch_add(1, std::memory_order_relaxed);
  return __real_malloc(n);
}

namespace quill_rig::log {
namespace {

// The sink is process-wide and installed once, so every test runs in a child
// process of its own.
#define IN_CHILD(...)                                                                    \
  do {                                                                                   \
    auto quill_rig_child_body = [&] { __VA_ARGS__; };                                    \
    EXPECT_EXIT((quill_rig_child_body(), ::exit(::testing::Test::HasFailure() ? 1 : 0)), \
                ::testing::ExitedWithCode(0), "");                                       \
  } while (false)

// Second zero renders as kStamp, which makes whole events comparable.
std::optional<Instant> pinned_clock() {
  return Instant::from(0, 0);
}

// What `body` writes to standard error, through a file put in its place: the
// death test that runs the child holds the capture of its own.
template <class Body>
std::string standard_error_of(Body body) {
  // The stream's descriptor stands in for standard error and the stream itself reads the text
  // back. The file vanishes when it is closed.
  std::FILE* file = std::tmpfile();
  // Keeps the former standard error open; the next call closes descriptor 2, and without this copy
  // there would be nothing to restore.
  const int saved = ::dup(2);
  ::dup2(::fileno(file), 2);
  // The body must return normally, since an exception would leave descriptor 2 pointing at the
  // file.
  body();
  ::dup2(saved, 2);
  ::close(saved);
  std::string text;
  // The two descriptors share one file position, which the body's writes left at the end. Standard
  // error is already restored, so nothing more is added while reading.
  std::rewind(file);
  // An int, so that a byte of 0xff is not mistaken for EOF.
  for (int c; (c = std::fgetc(file)) != EOF;)
    text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

constexpr std::string_view kStamp = "1970-01-01T00:00:00.000000Z";

TEST(sink, installs_once_and_admits_info) {
  // A failed ASSERT leaves only the body, and the child then exits with 1, which is how the parent
  // learns of it. The second installation is turned away before it touches the clock or the
  // threshold, so INFO still stands at the end.
  IN_CHILD({
    EXPECT_EQ(current_max_level(), LevelFilter::OFF);
    EXPECT_EQ(install_event_log_sink(), std::nullopt);
    EXPECT_EQ(current_max_level(), LevelFilter::INFO);
    auto second = install_event_log_sink();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->kind, InstallError::Kind::AlreadyInstalled);
    EXPECT_NE(second->describe().find("a global default trace dispatcher has already been set"),
              std::string::npos);
    EXPECT_EQ(current_max_level(), LevelFilter::INFO);
  });
}

TEST(level, a_threshold_admits_its_level_and_every_less_verbose_one) {
  // Has to run from ERROR to TRACE, because the check below takes the first so many entries as the
  // admitted ones: with INFO that is indexes 0, 1 and 2.
  constexpr LogLevel kLevels[] = {LogLevel::ERROR, LogLevel::WARN, LogLevel::INFO, LogLevel::DEBUG,
                                  LogLevel::TRACE};
  const struct {
    LevelFilter filter;
    std::size_t admitted;  // how many of kLevels, from ERROR on
  } cases[] = {{LevelFilter::OFF, 0},  {LevelFilter::ERROR, 1}, {LevelFilter::WARN, 2},
               {LevelFilter::INFO, 3}, {LevelFilter::DEBUG, 4}, {LevelFilter::TRACE, 5}};
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
      EXPECT_EQ(admits(c.filter, kLevels[i]), i < c.admitted)
          << "filter " << static_cast<int>(c.filter) << ", level " << label(kLevels[i]);
    }
  }
}

// Takes what the facade hands it, and admits only WARN and less verbose.
struct RecordingLogger final : facade::Logger {
  bool enabled(LogLevel level, std::string_view) const override {
    return admits(LevelFilter::WARN, level);
  }
  // Stores copies of the texts and tests no level itself, so a record that the facade should have
  // held back would show up in the list.
  void log(const facade::Record& record) override { texts.emplace_back(record.text); }
  std::vector<std::string> texts;
};

TEST(sink, the_facade_hands_on_only_what_its_logger_admits) {
  // The logger is static because the facade is given a reference to it, which must outlive this
  // body.
  IN_CHILD({
    facade::log({LogLevel::ERROR, "t", "before any logger", nullptr, 0});  // goes nowhere
    static RecordingLogger logger;
    ASSERT_TRUE(facade::set_logger(logger));
    facade::log({LogLevel::INFO, "t", "not admitted", nullptr, 0});
    facade::log({LogLevel::WARN, "t", "admitted", nullptr, 0});
    EXPECT_EQ(logger.texts, std::vector<std::string>{"admitted"});
  });
}

// Exists only to occupy the facade's one place.
struct NullLogger final : facade::Logger {
  bool enabled(LogLevel, std::string_view) const override { return true; }
  void log(const facade::Record&) override {}
};

TEST(sink, a_taken_facade_fails_installation_but_the_sink_stays) {
  // Installation claims the sink, stores the clock and opens the threshold before it tries the
  // facade, so a refusal there leaves all three in place. The last attempt therefore reports
  // AlreadyInstalled, the check that comes first, although the facade is still taken.
  IN_CHILD({
    static NullLogger other;
    ASSERT_TRUE(facade::set_logger(other));
    auto error = install_event_log_sink(pinned_clock);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, InstallError::Kind::FacadeTaken);
    EXPECT_EQ(current_max_level(), LevelFilter::INFO);
    EXPECT_EQ(install_event_log_sink()->kind, InstallError::Kind::AlreadyInstalled);
  });
}

TEST(sink, rejected_levels_write_nothing_and_evaluate_nothing) {
  // The counter tells a message that was never evaluated from one that was evaluated and then
  // dropped; empty output alone would fit both.
  IN_CHILD({
    ASSERT_EQ(install_event_log_sink(pinned_clock), std::nullopt);
    int evaluated = 0;
    auto message = [&] {
      ++evaluated;
      return std::string_view("x");
    };
    ::testing::internal::CaptureStdout();
    QUILL_RIG_EVENT(LogLevel::DEBUG, "t", message());
    QUILL_RIG_EVENT(LogLevel::TRACE, "t", message());
    QUILL_RIG_LOG(LogLevel::DEBUG, "t", message());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(evaluated, 0);
  });
}

TEST(sink, nothing_is_written_before_installation) {
  // Before installation the threshold is OFF, which is 0, so even ERROR, which is 1, is not
  // admitted. The parentheses keep the comma from splitting the macro's argument.
  IN_CHILD({
    int evaluated = 0;
    ::testing::internal::CaptureStdout();
    QUILL_RIG_EVENT(LogLevel::ERROR, "t", (++evaluated, "x"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(evaluated, 0);
  });
}

TEST(sink, facade_records_come_out_in_the_event_layout) {
  // Calls the facade directly, not through its macro, so that the file and line are fixed values
  // and the whole output can be compared.
  IN_CHILD({
    ASSERT_EQ(install_event_log_sink(pinned_clock), std::nullopt);
    ::testing::internal::CaptureStdout();
    facade::log({LogLevel::WARN, "quill_rig::x", "careful", "src/x.cc", 12});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "  \x1b[2m" + std::string(kStamp) +
                  "\x1b[0m \x1b[33m WARN\x1b[0m \x1b[1;33mquill_rig::x\x1b[0m\x1b[33m: "
                  "\x1b[33mcareful\x1b[0m\n    \x1b[2;3mat\x1b[0m src/x.cc:12\n\n");
  });
}

// Installing the sink opens the facade's own threshold to the sink's.
TEST(sink, the_facade_admits_what_the_sink_admits) {
  // Compares only up to the colon after the file name, because the number behind it moves whenever
  // this source is edited.
  IN_CHILD({
    EXPECT_EQ(facade::max_level(), LevelFilter::OFF);
    ASSERT_EQ(install_event_log_sink(pinned_clock), std::nullopt);
    EXPECT_EQ(facade::max_level(), LevelFilter::INFO);
    ::testing::internal::CaptureStdout();
    QUILL_RIG_LOG(LogLevel::INFO, "quill_rig::y", "through the macro");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(
        out.starts_with("  \x1b[2m" + std::string(kStamp) +
                        "\x1b[0m \x1b[32m INFO\x1b[0m \x1b[1;32mquill_rig::y\x1b[0m\x1b[32m: "
                        "\x1b[32mthrough the macro\x1b[0m\n    \x1b[2;3mat\x1b[0m "
                        "src/log/sink_test.cc:"))
        << out;
  });
}

TEST(sink, a_clock_reading_past_its_second_shows_as_an_unknown_time) {
  // The clock's reading is refused and becomes an empty optional. The event is still written, with
  // a placeholder where the time would be.
  IN_CHILD({
    ASSERT_EQ(install_event_log_sink([] { return Instant::from(0, 4'294'967'295); }), std::nullopt);
    ::testing::internal::CaptureStdout();
    QUILL_RIG_EVENT(LogLevel::INFO, "t", "m");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.starts_with("  \x1b[2m<unknown time>\x1b[0m \x1b[32m INFO")) << out;
  });
}

// A field whose rendering emits another event, as a debug rendering may.
constexpr std::uint32_t kNestedLine = __LINE__ + 2;
bool emit_while_rendering(const void*, std::string& out) {
  QUILL_RIG_EVENT(LogLevel::INFO, "inner", "nested");
  // The event above must stay exactly two lines below the definition of kNestedLine, which the
  // test expects as its location. Appending after it shows that the outer rendering carries on
  // undisturbed.
  out.append("outer value");
  return true;
}

TEST(sink, an_event_emitted_while_rendering_gets_a_buffer_of_its_own) {
  // The outer emit marks the thread's buffer as in use and starts rendering; the nested emit sees
  // the mark, renders into a fresh buffer and writes at once, so its event comes first. With one
  // shared buffer, the nested clear would wipe the outer header. Standard output is locked only
  // after rendering, so the nested write does not wait on the outer one.
  IN_CHILD({
    ASSERT_EQ(install_event_log_sink(pinned_clock), std::nullopt);
    static constexpr std::string_view names[] = {"message"};
    static constexpr EventMetadata meta{"e", "outer", LogLevel::INFO, "outer", {}, 0, names};
    const FieldValue values[] = {FieldValue::debug(nullptr, emit_while_rendering)};
    ::testing::internal::CaptureStdout();
    emit({meta, values});
    // The nested event whole, then the whole outer one: neither is written
    // into the middle of the other.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "  \x1b[2m" + std::string(kStamp) +
                  "\x1b[0m \x1b[32m INFO\x1b[0m \x1b[1;32minner\x1b[0m\x1b[32m: "
                  "\x1b[32mnested\x1b[0m\n    \x1b[2;3mat\x1b[0m src/log/sink_test.cc:" +
                  std::to_string(kNestedLine) + "\n\n" + "  \x1b[2m" + std::string(kStamp) +
                  "\x1b[0m \x1b[32m INFO\x1b[0m \x1b[1;32mouter\x1b[0m\x1b[32m: "
                  "\x1b[32mouter value\x1b[0m\n\n");
  });
}

TEST(sink, once_the_buffer_has_grown_a_large_event_allocates_nothing) {
  // The first event grows this thread's buffer, and clearing it keeps the capacity, so the second
  // finds room enough. Output goes to /dev/null, and both counts are taken before any expectation
  // runs, as the test framework may allocate too.
  IN_CHILD({
    ASSERT_EQ(install_event_log_sink(pinned_clock), std::nullopt);
    const std::string large(1000, 'x');  // past the buffer's 512 bytes of inline room
    const int out = ::dup(1);
    ASSERT_EQ(::dup2(::open("/dev/null", O_WRONLY), 1), 1);
    const long before = mallocs.load();
    QUILL_RIG_EVENT(LogLevel::INFO, "t", large);
    const long first = mallocs.load() - before;
    QUILL_RIG_EVENT(LogLevel::INFO, "t", large);
    const long second = mallocs.load() - before - first;
    ::dup2(out, 1);
    EXPECT_GE(first, 1);  // the buffer grew, and the count saw it
    EXPECT_EQ(second, 0);
  });
}

TEST(sink, an_unformattable_event_is_replaced_by_a_notice) {
  // The first field renders before the second fails, so the expected output also proves that the
  // partial text, "m" included, was cleared. The notice names the event and its fields but shows
  // no values.
  IN_CHILD({
    ASSERT_EQ(install_event_log_sink(pinned_clock), std::nullopt);
    static constexpr std::string_view names[] = {"message", "state"};
    static constexpr EventMetadata meta{"event src/z.cc:3", "t", LogLevel::INFO, "t", {}, 0, names};
    const FieldValue values[] = {
        FieldValue::preformatted("m"),
        FieldValue::debug(nullptr, [](const void*, std::string&) { return false; })};
    ::testing::internal::CaptureStdout();
    const std::string err = standard_error_of([&] { emit({meta, values}); });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Unable to format the following event. Name: event src/z.cc:3; Fields: "
              "[\"message\", \"state\"]\n");
    EXPECT_EQ(err, "");  // the notice went out, so there is nothing to tell
  });
}

}  // namespace
}  // namespace quill_rig::log
