#include "log/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "log/event.h"

namespace quill_rig::log {

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits of `n` (< 100) at `p`. Every caller's value is below 100 by
// construction (a clock reading's nanoseconds are checked where it is made).
// Copying a pair from the table avoids a division by ten for each digit.
inline char* put2(char* p, unsigned n) {
  std::memcpy(p, kDigitPairs + 2 * n, 2);
  return p + 2;
}

template <class Int>
void put_int(EventBuffer& out, Int n) {
  char* p = out.room(24);
  out.advance(std::to_chars(p, p + 24, n).ptr);
}

struct CivilDate {
  std::int64_t year;
  unsigned month, day;
};

// Days since 1970-01-01 to a proleptic Gregorian date, for every day that a
// 64-bit count of seconds reaches. Years are counted from 0000-03-01, so
// that a leap day ends its year, and the calendar repeats every 400 years
// (146,097 days); the count is first moved up by whole 400-year eras, which
// keeps every step unsigned. Each step is a multiplication, a shift or a division by a
// constant (Neri and Schneider, "Euclidean affine functions and their
// application to calendar algorithms", 2022), which avoids the classic
// form's divisions by 1460, 36524 and 365.
constexpr CivilDate civil_from_days(std::int64_t days) {
  constexpr std::uint64_t kShiftEras = 800'000'000;  // 320 billion years: more than the count holds
  constexpr std::uint64_t kDaysBeforeMarch1970 = 719'468;  // from 0000-03-01 to 1970-01-01
  const std::uint64_t n =
      static_cast<std::uint64_t>(days) + kDaysBeforeMarch1970 + 146'097 * kShiftEras;
  // The century since the shifted start, and the day within it.
  const std::uint64_t n1 = 4 * n + 3;
  const std::uint64_t century = n1 / 146'097;
  const auto day_of_century = static_cast<std::uint32_t>(n1 % 146'097 / 4);
  // The year within the century, and the day within the year (from March).
  const std::uint64_t p2 = std::uint64_t{2'939'745} * (4 * day_of_century + 3);
  const auto year_of_century = static_cast<std::uint32_t>(p2 >> 32);
  const std::uint32_t day_of_year = static_cast<std::uint32_t>(p2) / 2'939'745 / 4;
  // Month (March is 3, February 14) and day.
  const std::uint32_t n3 = 2'141 * day_of_year + 197'913;
  const std::uint32_t month = n3 >> 16;
  const std::uint32_t day = (n3 & 0xFFFF) / 2'141 + 1;
  const bool january_or_february = day_of_year >= 306;
  const auto year = static_cast<std::int64_t>(100 * century + year_of_century) -
                    static_cast<std::int64_t>(400 * kShiftEras) + (january_or_february ? 1 : 0);
  return {year, january_or_february ? month - 12 : month, day};
}

}  // namespace

char* write_timestamp(char* p, Instant t) {
  // Rounded towards the past, from the remainder: days * 86400 would overflow
  // near the low end of the count.
  std::int64_t days = t.seconds() / 86400;
  std::int64_t rest = t.seconds() % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const auto second_of_day = static_cast<unsigned>(rest);
  const CivilDate date = civil_from_days(days);

  if (date.year >= 0 && date.year <= 9999) {
    p = put2(p, static_cast<unsigned>(date.year / 100));
    p = put2(p, static_cast<unsigned>(date.year % 100));
  } else if (date.year > 9999) {
    *p++ = '+';
    p = std::to_chars(p, p + 12, date.year).ptr;
  } else {
    *p++ = '-';
    const auto magnitude = static_cast<std::uint64_t>(-date.year);
    for (std::uint64_t n = magnitude; n < 1000; n *= 10)
      *p++ = '0';  // four digits at least
    p = std::to_chars(p, p + 12, magnitude).ptr;
  }
  // "-MM-DDTHH:MM:SS.uuuuuuZ"
  *p++ = '-';
  p = put2(p, date.month);
  *p++ = '-';
  p = put2(p, date.day);
  *p++ = 'T';
  p = put2(p, second_of_day / 3600);
  *p++ = ':';
  p = put2(p, second_of_day / 60 % 60);
  *p++ = ':';
  p = put2(p, second_of_day % 60);
  *p++ = '.';
  const unsigned micros = t.nanos() / 1000;
  p = put2(p, micros / 10000);
  p = put2(p, micros / 100 % 100);
  p = put2(p, micros % 100);
  *p++ = 'Z';
  return p;
}

namespace {

template <std::size_t N>
inline char* copy(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}
inline char* copy(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Copies `pieces` into `to`; they must fill it but for the closing NUL, as
// they do for every level since labels and color parameters are all of one
// length (level.h).
template <std::size_t N>
constexpr void join(char (&to)[N], std::initializer_list<std::string_view> pieces) {
  std::size_t n = 0;
  for (std::string_view piece : pieces) {
    for (char c : piece)
      to[n++] = c;
  }
  to[n] = '\0';
}

// The escape sequences and label around a level's header, joined when the
// program is built, so that each is one copy of a fixed size rather than a
// copy for each piece.
struct LevelStyles {
  char after_time[28];    // reset, " ", SGR(C), label, reset, " ", SGR(1;C)
  char after_target[12];  // reset, SGR(C), ": "
  char open[6];           // SGR(C)
  char open_bold[8];      // SGR(1;C)
};

static_assert(std::ranges::all_of(kLevelLooks, [](const LevelLook& look) {
  return look.label.size() == 5 && look.color_parameter.size() == 2;
}));

constexpr LevelStyles styles_of(LogLevel level) {
  const std::string_view c = color_parameter(level);
  LevelStyles s{};
  join(s.after_time, {"\x1b[0m \x1b[", c, "m", label(level), "\x1b[0m \x1b[1;", c, "m"});
  join(s.after_target, {"\x1b[0m\x1b[", c, "m: "});
  join(s.open, {"\x1b[", c, "m"});
  join(s.open_bold, {"\x1b[1;", c, "m"});
  return s;
}

constexpr LevelStyles kLevelStyles[] = {styles_of(LogLevel::ERROR), styles_of(LogLevel::WARN),
                                        styles_of(LogLevel::INFO), styles_of(LogLevel::DEBUG),
                                        styles_of(LogLevel::TRACE)};

const LevelStyles& level_styles(LogLevel level) {
  return kLevelStyles[static_cast<std::size_t>(level) - 1];
}

// Writes the shortest text that reads back as `d` (at most 32 bytes) and
// returns its length. printf is in every static binary already, where the
// standard library's shortest-form conversion would add a large table.
std::size_t shortest_real(char* out, double d) {
  if (std::isnan(d)) return std::strlen(std::strcpy(out, "NaN"));
  if (std::isinf(d)) return std::strlen(std::strcpy(out, d < 0 ? "-inf" : "inf"));
  int n = 0;
  for (int precision = 1; precision <= 17; ++precision) {
    n = std::snprintf(out, 32, "%.*g", precision, d);
    if (std::strtod(out, nullptr) == d) break;
  }
  return static_cast<std::size_t>(n);
}

// False when a debug rendering failed.
bool put_value(EventBuffer& out, const FieldValue& value) {
  switch (value.kind()) {
    case FieldValue::Kind::none:
      return true;
    case FieldValue::Kind::preformatted:
      out.put(value.text());
      return true;
    case FieldValue::Kind::string:
      append_quoted(out, value.text());
      return true;
    case FieldValue::Kind::signed_int:
      put_int(out, value.signed_value());
      return true;
    case FieldValue::Kind::unsigned_int:
      put_int(out, value.unsigned_value());
      return true;
    case FieldValue::Kind::real: {
      char* p = out.room(32);
      const std::string_view s(p, shortest_real(p, value.real_value()));
      out.advance(p + s.size());
      // A whole number still reads as a real number.
      if (s.find_first_not_of("-0123456789") == std::string_view::npos) out.put(".0");
      return true;
    }
    case FieldValue::Kind::truth:
      out.put(value.truth_value() ? std::string_view("true") : std::string_view("false"));
      return true;
    case FieldValue::Kind::debug: {
      std::string text;
      if (!value.render_debug(text)) return false;
      out.put(text);
      return true;
    }
  }
  return false;
}

}  // namespace

void append_quoted(ByteBuffer& out, std::string_view text) {
  out.put('"');
  for (char c : text) {
    switch (c) {
      case '"':
        out.put("\\\"");
        break;
      case '\\':
        out.put("\\\\");
        break;
      case '\n':
        out.put("\\n");
        break;
      case '\r':
        out.put("\\r");
        break;
      case '\t':
        out.put("\\t");
        break;
      case '\0':
        out.put("\\0");
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          static constexpr char hex[] = "0123456789abcdef";
          const auto b = static_cast<unsigned char>(c);
          out.put("\\u{");
          if (b >= 0x10) out.put(hex[b >> 4]);
          out.put(hex[b & 0xf]);
          out.put('}');
        } else {
          out.put(c);
        }
    }
  }
  out.put('"');
}

bool render_event(EventBuffer& a, const LogEvent& event, std::optional<Instant> now) {
  const EventMetadata& meta = event.metadata;
  const LevelStyles& styles = level_styles(meta.level);

  // The header up to the fields, written into one reserved span, as the rest
  // is below: one room check in place of one for each piece.
  char* p = a.room(6 + kMaxTimestamp + sizeof styles.after_time + meta.target.size() +
                   sizeof styles.after_target);
  p = copy(p, "  \x1b[2m");
  p = now ? write_timestamp(p, *now) : copy(p, "<unknown time>");
  p = copy(p, styles.after_time);
  p = copy(p, meta.target);
  a.advance(copy(p, styles.after_target));

  bool first = true;
  const std::size_t count = std::min(meta.field_names.size(), event.values.size());
  for (std::size_t i = 0; i < count; ++i) {
    const FieldValue& value = event.values[i];
    if (value.kind() == FieldValue::Kind::none) continue;
    if (!first) a.put(", ");
    first = false;
    const std::string_view name = meta.field_names[i];
    if (name == "message") {
      a.put(styles.open);
      if (value.kind() == FieldValue::Kind::string) {
        a.put(value.text());  // the message reads as text, never quoted
        continue;
      }
    } else {
      a.put(styles.open_bold);
      a.put(name);
      a.put(styles.after_target);
    }
    if (!put_value(a, value)) return false;
  }
  // The rest: the header's end, the location line and the closing empty line.
  static constexpr char kHeaderEnd[] = "\x1b[0m\n";
  static constexpr char kAt[] = "    \x1b[2;3mat\x1b[0m ";
  // ":" and up to ten digits of the line, then two line feeds.
  p = a.room(sizeof kHeaderEnd - 1 + sizeof kAt - 1 + meta.file.size() + 11 + 2);
  p = copy(p, kHeaderEnd);
  if (!meta.file.empty()) {
    p = copy(p, kAt);
    p = copy(p, meta.file);
    if (meta.line != 0) {
      *p++ = ':';
      p = std::to_chars(p, p + 10, meta.line).ptr;
    }
    *p++ = '\n';
  }
  *p++ = '\n';
  a.advance(p);
  return true;
}

}  // namespace quill_rig::log
