// The layout of one event, as the sink writes it.
//
//   "  " dim(timestamp) " " C(label) " " bold+C(target) C(":") " " fields "\e[0m\n"
//   "    " dim+italic("at") " " file ":" line "\n"     (only with a file)
//   "\n"
//
// where C is the level's colour. Fields are separated by ", "; the "message"
// field is written bare, every other one as `name: debug-rendering`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quill_rig::log {

struct LogEvent;

// A reading of the real-time clock: seconds since 1970-01-01T00:00:00Z,
// rounded towards the past, and the nanoseconds after that second.
struct Instant {
  std::int64_t seconds;
  std::uint32_t nanos;  // 0 to 999'999'999
};

// Appends e.g. "2026-12-20T01:52:35.123456Z": the proleptic Gregorian date in
// UTC, microseconds truncated. Years above 9999 get a leading "+"; years below
// 0 are written with their sign, zero-padded to five characters.
void append_timestamp(std::string& out, Instant t);

// Appends the whole event to `out`; `now` is empty when the clock could not be
// read. False when a field's debug rendering failed; `out` then holds a
// partial rendering that must not be written.
bool render_event(std::string& out, const LogEvent& event, std::optional<Instant> now);

// Appends `text` as a double-quoted string with backslash escapes.
void append_quoted(std::string& out, std::string_view text);

}  // namespace quill_rig::log
