// The general-purpose logging facade.
//
// Code that only wants to log a line of text goes through the facade, which
// hands each record to the one logger set for the process. Installing the
// event log sink sets a bridge as that logger, so facade records come out in
// the sink's layout, with the record's text as the event's "message".
//
//   QUILL_RIG_LOG(LogLevel::WARN, "quill_rig::bench", "slow start");
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "log/level.h"

namespace quill_rig::log::facade {

struct Record {
  LogLevel level;
  std::string_view target;
  std::string_view text;
  const char* file;    // or null
  std::uint32_t line;  // 0: none
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(LogLevel level, std::string_view target) const = 0;
  virtual void log(const Record& record) = 0;
};

// Sets the process's logger, once: false when a logger is set already (the
// first stays). The logger must live until the process exits.
[[nodiscard]] bool set_logger(Logger& logger);
// The logger, or null while none is set.
Logger* logger();

namespace detail {
inline constinit std::atomic<std::uint8_t> facade_max_level{0};  // the facade's threshold
}
inline LevelFilter max_level() {
  return static_cast<LevelFilter>(detail::facade_max_level.load(std::memory_order_relaxed));
}
inline void set_max_level(LevelFilter filter) {
  detail::facade_max_level.store(static_cast<std::uint8_t>(filter), std::memory_order_relaxed);
}

// Hands a record to the logger when the facade's maximum level admits it.
void log(const Record& record);

}  // namespace quill_rig::log::facade

// Logs `text` through the facade; `text` is evaluated only when admitted.
#define QUILL_RIG_LOG(level, target, text)                                        \
  do {                                                                            \
    if (::quill_rig::log::admits(::quill_rig::log::facade::max_level(), level)) { \
      ::quill_rig::log::facade::log({level, target, text, __FILE__, __LINE__});   \
    }                                                                             \
  } while (false)
