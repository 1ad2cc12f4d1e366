// Event levels and thresholds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quill_rig::log {

// From the least to the most verbose; the values order them for thresholds.
enum class LogLevel : std::uint8_t { ERROR = 1, WARN = 2, INFO = 3, DEBUG = 4, TRACE = 5 };

// A threshold: a level, or OFF, which admits nothing.
enum class LevelFilter : std::uint8_t {
  OFF = 0,
  ERROR = 1,
  WARN = 2,
  INFO = 3,
  DEBUG = 4,
  TRACE = 5
};

// True when `filter` admits events of `level`: the level is the filter's or
// less verbose.
constexpr bool admits(LevelFilter filter, LogLevel level) {
  return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

// How a level is shown: its five-character label and the SGR foreground
// parameter of its color. Every label and every parameter has the same
// length, so that the sink can copy a level's styles in fixed-size pieces.
struct LevelLook {
  std::string_view label;
  std::string_view color_parameter;
};

// Indexed by the level's value less one.
inline constexpr LevelLook kLevelLooks[] = {
    {"ERROR", "31"}, {" WARN", "33"}, {" INFO", "32"}, {"DEBUG", "34"}, {"TRACE", "35"},
};

constexpr const LevelLook& look(LogLevel level) {
  return kLevelLooks[static_cast<std::size_t>(level) - 1];
}

// "TRACE", "DEBUG", " INFO", " WARN" or "ERROR".
constexpr std::string_view label(LogLevel level) {
  return look(level).label;
}

constexpr std::string_view color_parameter(LogLevel level) {
  return look(level).color_parameter;
}

}  // namespace quill_rig::log
