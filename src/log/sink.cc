#include "log/sink.h"

#include <time.h>

#include <string>

#include "base/std_stream.h"
#include "log/event.h"
#include "log/facade.h"
#include "log/format.h"

namespace quill_rig::log {

namespace {

// 32-bit time_t ends in January 2038; on i386 and 32-bit ARM glibc offers the
// 64-bit interface when asked (_TIME_BITS=64, set by the build).
static_assert(sizeof(timespec::tv_sec) == 8, "the clock must be read with a 64-bit time_t");

std::optional<Instant> read_system_clock() {
  timespec ts;
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0) return std::nullopt;
  return Instant::from(ts.tv_sec, ts.tv_nsec);
}

// An int rather than a bool: riscv64 has no one-byte compare-and-swap, and
// GCC leaves that to libatomic, which the static program does not link.
constinit std::atomic<int> installed{0};
constinit Clock sink_clock = read_system_clock;

constexpr std::string_view kNoticeTag = "[quill_rig::log] ";

// Every thread renders into its own buffer, which keeps its capacity, so a
// warm sink allocates nothing. An event emitted while the buffer is in use
// (from a field's debug rendering) gets a buffer of its own.
struct ThreadBuffer {
  EventBuffer text;
  bool in_use = false;
};
thread_local ThreadBuffer thread_buffer;

void write_notice(std::string_view what, int error) {
  std::string notice;
  notice.append(kNoticeTag).append(what).append(": ").append(error_description(error));
  notice.append("\n\n");
  (void)std_err().lock().write_all(notice);
}

void append_field_names(ByteBuffer& out, const EventMetadata& meta) {
  out.put('[');
  for (std::size_t i = 0; i < meta.field_names.size(); ++i) {
    if (i != 0) out.put(", ");
    append_quoted(out, meta.field_names[i]);
  }
  out.put(']');
}

void render_and_write(EventBuffer& buffer, const LogEvent& event) {
  if (render_event(buffer, event, sink_clock())) {
    WriteResult result = std_out().lock().write_all(buffer.view());
    if (!result.ok()) write_notice("failed to write an event to standard output", result.error);
    return;
  }
  // The partial rendering goes; the notice takes its place in the buffer.
  buffer.clear();
  buffer.put("Unable to format the following event. Name: ");
  buffer.put(event.metadata.name);
  buffer.put("; Fields: ");
  append_field_names(buffer, event.metadata);
  buffer.put('\n');
  WriteResult result = std_out().lock().write_all(buffer.view());
  if (!result.ok()) {
    write_notice("failed to write the notice about an event that could not be formatted",
                 result.error);
  }
}

// Connects the facade to the sink.
class Bridge final : public facade::Logger {
 public:
  bool enabled(LogLevel level, std::string_view) const override {
    return admits(current_max_level(), level);
  }
  void log(const facade::Record& record) override {
    if (!enabled(record.level, record.target)) return;
    static constexpr std::string_view names[] = {"message"};
    const std::string_view file = record.file != nullptr ? record.file : "";
    const EventMetadata meta{"log record", record.target, record.level, record.target,
                             file,         record.line,   names};
    const FieldValue values[] = {FieldValue::preformatted(record.text)};
    emit({meta, values});
  }
};
constinit Bridge bridge;

}  // namespace

std::string InstallError::describe() const {
  switch (kind) {
    case Kind::AlreadyInstalled:
      return "AlreadyInstalled(\"a global default trace dispatcher has already been set\")";
    case Kind::FacadeTaken:
      return "FacadeTaken(\"the logging facade already has a logger\")";
  }
  return {};
}

std::optional<InstallError> install_event_log_sink() {
  return install_event_log_sink(read_system_clock);
}

std::optional<InstallError> install_event_log_sink(Clock clock) {
  int expected = 0;
  if (!installed.compare_exchange_strong(expected, 1)) {
    return InstallError{InstallError::Kind::AlreadyInstalled};
  }
  sink_clock = clock;
  detail::sink_max_level.store(static_cast<std::uint8_t>(LevelFilter::INFO),
                               std::memory_order_release);
  if (!facade::set_logger(bridge)) return InstallError{InstallError::Kind::FacadeTaken};
  facade::set_max_level(LevelFilter::INFO);
  return std::nullopt;
}

void emit(const LogEvent& event) {
  if (!installed.load(std::memory_order_acquire)) return;
  ThreadBuffer& own = thread_buffer;
  if (own.in_use) {
    EventBuffer fresh;
    render_and_write(fresh, event);
    return;
  }
  own.in_use = true;
  render_and_write(own.text, event);
  own.text.clear();
  own.in_use = false;
}

}  // namespace quill_rig::log
