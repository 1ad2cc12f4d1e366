// The layout of one event, as the sink writes it.
//
//   "  " dim(timestamp) " " C(label) " " bold+C(target) C(":") " " fields "\e[0m\n"
//   "    " dim+italic("at") " " file ":" line "\n"     (only with a file)
//   "\n"
//
// where C is the level's colour. Fields are separated by ", "; the "message"
// field is written bare, every other one as `name: debug-rendering`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/byte_buffer.h"

namespace quill_rig::log {

struct LogEvent;

// A reading of the real-time clock: seconds since 1970-01-01T00:00:00Z,
// rounded towards the past, and the nanoseconds after that second.
class Instant {
 public:
  // None unless `nanos` is in [0, 10^9): a clock that gives anything else is
  // broken, and its reading is refused here rather than rendered wrong.
  static constexpr std::optional<Instant> from(std::int64_t seconds, std::int64_t nanos) {
    if (nanos < 0 || nanos >= 1'000'000'000) return std::nullopt;
    return Instant(seconds, static_cast<std::uint32_t>(nanos));
  }

  constexpr std::int64_t seconds() const { return seconds_; }
  constexpr std::uint32_t nanos() const { return nanos_; }  // 0 to 999'999'999

 private:
  constexpr Instant(std::int64_t seconds, std::uint32_t nanos) : seconds_(seconds), nanos_(nanos) {}
  std::int64_t seconds_;
  std::uint32_t nanos_;
};

// The longest timestamp: a 12-digit year with its sign, then the fixed part.
inline constexpr std::size_t kMaxTimestamp = 13 + 23;

// Writes e.g. "2026-12-20T01:52:35.123456Z" at `p`, which has room for
// kMaxTimestamp bytes, and returns the end: the proleptic Gregorian date in
// UTC, microseconds truncated. Years above 9999 get a leading "+"; years below
// 0 are written with their sign, zero-padded to five characters.
char* write_timestamp(char* p, Instant t);

// Room inline for a typical event, so that rendering one allocates nothing.
using EventBuffer = InlineByteBuffer<512>;

// Appends the whole event to `out`; `now` is empty when the clock could not be
// read. False when a field's debug rendering failed; `out` then holds a
// partial rendering that must not be written.
bool render_event(EventBuffer& out, const LogEvent& event, std::optional<Instant> now);

// Appends `text` as a double-quoted string with backslash escapes, as a
// string field is rendered.
void append_quoted(ByteBuffer& out, std::string_view text);

}  // namespace quill_rig::log
