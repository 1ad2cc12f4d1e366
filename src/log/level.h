// Event levels and thresholds.
#pragma once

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

// The five-character label: "TRACE", "DEBUG", " INFO", " WARN", "ERROR".
constexpr std::string_view label(LogLevel level) {
  switch (level) {
    case LogLevel::ERROR:
      return "ERROR";
    case LogLevel::WARN:
      return " WARN";
    case LogLevel::INFO:
      return " INFO";
    case LogLevel::DEBUG:
      return "DEBUG";
    case LogLevel::TRACE:
      return "TRACE";
  }
  return "?????";
}

// The SGR foreground parameter of the level's colour.
constexpr std::string_view colour_parameter(LogLevel level) {
  switch (level) {
    case LogLevel::ERROR:
      return "31";
    case LogLevel::WARN:
      return "33";
    case LogLevel::INFO:
      return "32";
    case LogLevel::DEBUG:
      return "34";
    case LogLevel::TRACE:
      return "35";
  }
  return "0";
}

}  // namespace quill_rig::log
