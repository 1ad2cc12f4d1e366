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
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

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

// Appends e.g. "2026-12-20T01:52:35.123456Z": the proleptic Gregorian date in
// UTC, microseconds truncated. Years above 9999 get a leading "+"; years below
// 0 are written with their sign, zero-padded to five characters.
void append_timestamp(std::string& out, Instant t);

// A growable byte buffer with room inline for a typical event, so that
// rendering one allocates nothing. Not movable: it points into itself.
class EventBuffer {
 public:
  EventBuffer() noexcept : p_(inline_), begin_(inline_), end_(inline_ + sizeof inline_) {}
  ~EventBuffer();
  EventBuffer(const EventBuffer&) = delete;
  EventBuffer& operator=(const EventBuffer&) = delete;

  void put(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(end_ - p_)) grow(text.size());
    std::memcpy(p_, text.data(), text.size());
    p_ += text.size();
  }
  // A literal's length is known, so the copy compiles to a few moves rather
  // than a call of memcpy.
  template <std::size_t N>
  void put(const char (&text)[N]) {
    put(std::string_view(text, N - 1));
  }
  void put(char c) {
    if (p_ == end_) grow(1);
    *p_++ = c;
  }
  // Room for `n` more bytes, written directly and committed with `advance`.
  char* room(std::size_t n) {
    if (n > static_cast<std::size_t>(end_ - p_)) grow(n);
    return p_;
  }
  void advance(char* to) { p_ = to; }

  std::string_view view() const { return {begin_, size()}; }
  std::size_t size() const { return static_cast<std::size_t>(p_ - begin_); }
  // Empties the buffer; its capacity stays.
  void clear() { p_ = begin_; }

 private:
  void grow(std::size_t n);

  char* p_;
  char* begin_;
  char* end_;
  char inline_[512];
};

// Appends the whole event to `out`; `now` is empty when the clock could not be
// read. False when a field's debug rendering failed; `out` then holds a
// partial rendering that must not be written.
bool render_event(EventBuffer& out, const LogEvent& event, std::optional<Instant> now);
bool render_event(std::string& out, const LogEvent& event, std::optional<Instant> now);

// Appends `text` as a double-quoted string with backslash escapes.
void append_quoted(std::string& out, std::string_view text);

}  // namespace quill_rig::log
