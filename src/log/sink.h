// The process-wide event log sink.
//
// Installed once, before any event, and never replaced or released. It admits
// INFO and less verbose events and writes each, rendered in the multi-line
// coloured layout of format.h, to standard output in one write. It never
// reports a failure to its caller: a failed write becomes a notice on
// standard error and the program goes on.
//
// Events are emitted through QUILL_RIG_EVENT, which compares the level with
// the threshold before it evaluates anything else:
//
//   QUILL_RIG_EVENT(LogLevel::INFO, "quill_rig", "some bench run");
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "log/event.h"
#include "log/level.h"

namespace quill_rig::log {

class Instant;

struct InstallError {
  enum class Kind { AlreadyInstalled, FacadeTaken };
  Kind kind;
  // A debug rendering, such as
  // AlreadyInstalled("a global default trace dispatcher has already been set").
  std::string describe() const;
};

// Reads the real-time clock; none when it cannot be read.
using Clock = std::optional<Instant> (*)();

// Builds the sink and makes it the process-wide sink, then connects the
// logging facade (facade.h) to it. AlreadyInstalled: a sink exists already,
// and the new one is discarded. FacadeTaken: the facade has a logger already;
// the sink stays installed all the same.
[[nodiscard]] std::optional<InstallError> install_event_log_sink();
// The same with another clock, so that tests can pin the time.
[[nodiscard]] std::optional<InstallError> install_event_log_sink(Clock clock);

namespace detail {
inline constinit std::atomic<std::uint8_t> sink_max_level{0};  // the sink's threshold
}

// OFF before installation, INFO after it. One relaxed atomic load.
inline LevelFilter current_max_level() {
  return static_cast<LevelFilter>(detail::sink_max_level.load(std::memory_order_relaxed));
}

// Renders `event` and writes it to standard output. Call only for an admitted
// level (the emitting macros check first); does nothing before installation.
void emit(const LogEvent& event);

}  // namespace quill_rig::log

#define QUILL_RIG_LOG_STRINGIFY_(x) #x
#define QUILL_RIG_LOG_STRINGIFY(x) QUILL_RIG_LOG_STRINGIFY_(x)

// Emits an event whose one field, "message", holds `message` (text). Nothing,
// `message` included, is evaluated unless the threshold admits `level`.
#define QUILL_RIG_EVENT(level, target, message)                                   \
  do {                                                                            \
    if (::quill_rig::log::admits(::quill_rig::log::current_max_level(), level)) { \
      static constexpr std::string_view quill_rig_field_names_[] = {"message"};   \
      static constexpr ::quill_rig::log::EventMetadata quill_rig_metadata_{       \
          "event " __FILE__ ":" QUILL_RIG_LOG_STRINGIFY(__LINE__),                \
          target,                                                                 \
          level,                                                                  \
          target,                                                                 \
          __FILE__,                                                               \
          __LINE__,                                                               \
          quill_rig_field_names_};                                                \
      const ::quill_rig::log::FieldValue quill_rig_values_[] = {                  \
          ::quill_rig::log::FieldValue::preformatted(message)};                   \
      ::quill_rig::log::emit({quill_rig_metadata_, quill_rig_values_});           \
    }                                                                             \
  } while (false)
