// The process-wide event log sink.
//
// Installed once, before any event, and never replaced or released. It admits
// INFO and less verbose events and writes each, rendered in the multi-line
// coloured layout of format.h, to standard output in one write. It never
// reports a failure to its caller: a failed write becomes a notice on
// standard error and the program goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "log/level.h"

namespace quill_rig::log {

struct LogEvent;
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
