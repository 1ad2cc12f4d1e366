#include "log/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "log/event.h"

namespace quill_rig::log {

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits of `n` (< 100) at `p`.
inline char* put2(char* p, unsigned n) {
  std::memcpy(p, kDigitPairs + 2 * n, 2);
  return p + 2;
}

template <class Int>
void put_int(EventBuffer& out, Int n) {
  char* p = out.room(24);
  out.advance(std::to_chars(p, p + 24, n).ptr);
}

// Floor division, so that instants before 1970 land on the earlier day.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct CivilDate {
  std::int64_t year;
  unsigned month, day;
};

// Days since 0000-03-01 (non-negative) to a proleptic Gregorian date, in
// 400-year eras. Unsigned, so that the divisions by constants stay cheap.
constexpr CivilDate civil_from_shifted_days(std::uint64_t z, std::int64_t era_base) {
  const std::uint64_t era = z / 146097;
  const std::uint64_t doe = z - era * 146097;                                       // [0, 146096]
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const std::uint64_t mp = (5 * doy + 2) / 153;                                     // [0, 11]
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const auto year =
      static_cast<std::int64_t>(yoe) + (static_cast<std::int64_t>(era) + era_base) * 400;
  return {year + (month <= 2 ? 1 : 0), month, day};
}

// Days since 1970-01-01 to a date, for days from about year -32,800 to year
// 2,900,000: 32-bit Euclidean affine functions, after Neri and Schneider
// (2022), with no division left but by constants that fold into multiplies.
constexpr CivilDate civil_from_days_near(std::int32_t days) {
  constexpr std::uint32_t shift_eras = 82;  // keeps every intermediate unsigned
  constexpr std::uint32_t K = 719468 + 146097 * shift_eras;
  constexpr std::uint32_t L = 400 * shift_eras;
  const std::uint32_t n = static_cast<std::uint32_t>(days) + K;
  const std::uint32_t n1 = 4 * n + 3;
  const std::uint32_t century = n1 / 146097;
  const std::uint32_t nc = n1 % 146097 / 4;
  const std::uint32_t n2 = 4 * nc + 3;
  const std::uint64_t p2 = std::uint64_t{2939745} * n2;
  const auto z = static_cast<std::uint32_t>(p2 >> 32);
  const std::uint32_t ny = static_cast<std::uint32_t>(p2) / 2939745 / 4;  // day of year from March
  const std::uint32_t y = 100 * century + z;
  const std::uint32_t n3 = 2141 * ny + 197913;
  const std::uint32_t m = n3 >> 16;
  const std::uint32_t d = (n3 & 0xFFFF) / 2141;
  const bool january_or_february = ny >= 306;
  return {static_cast<std::int64_t>(y) - L + (january_or_february ? 1 : 0),
          january_or_february ? m - 12 : m, d + 1};
}

constexpr std::int64_t kNearDaysMin = -12'699'422;
constexpr std::int64_t kNearDaysMax = 1'000'000'000;

// Days since 1970-01-01 to a date; any 64-bit day count.
constexpr CivilDate civil_from_days(std::int64_t days) {
  if (days >= kNearDaysMin && days <= kNearDaysMax) {
    return civil_from_days_near(static_cast<std::int32_t>(days));
  }
  const std::int64_t z = days + 719468;  // days since 0000-03-01
  if (z >= 0) return civil_from_shifted_days(static_cast<std::uint64_t>(z), 0);
  // Before 0000-03-01: shift by whole eras into the non-negative range.
  const std::int64_t era = floor_div(z, 146097);
  return civil_from_shifted_days(static_cast<std::uint64_t>(z - era * 146097), era);
}

// The longest timestamp: a 12-digit year with its sign, then the fixed part.
constexpr std::size_t kMaxTimestamp = 13 + 23;

// Writes the timestamp at `p`, which has room for kMaxTimestamp bytes.
char* write_timestamp(char* p, Instant t) {
  std::int64_t days;
  unsigned second_of_day;
  if (t.seconds >= 0) {
    const auto s = static_cast<std::uint64_t>(t.seconds);
    days = static_cast<std::int64_t>(s / 86400);
    second_of_day = static_cast<unsigned>(s % 86400);
  } else {
    // From the remainder: days * 86400 overflows near the low end of the count.
    const std::int64_t rest = t.seconds % 86400;  // in (-86400, 0]
    days = t.seconds / 86400 - (rest != 0 ? 1 : 0);
    second_of_day = static_cast<unsigned>(rest != 0 ? rest + 86400 : 0);
  }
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
  const unsigned micros = t.nanos / 1000;
  p = put2(p, micros / 10000);
  p = put2(p, micros / 100 % 100);
  p = put2(p, micros % 100);
  *p++ = 'Z';
  return p;
}

template <std::size_t N>
inline char* copy(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}
inline char* copy(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

void put_quoted(EventBuffer& out, std::string_view text);

// The escape sequences and label around each level's header, joined ahead of
// time. Every level's pieces have the same length, so each is one fixed-size
// copy.
struct LevelStyles {
  char after_time[28];    // reset, " ", SGR(C), label, reset, " ", SGR(1;C)
  char after_target[12];  // reset, SGR(C), ": "
  char open[6];           // SGR(C)
  char open_bold[8];      // SGR(1;C)
};

#define QUILL_RIG_LEVEL_STYLES(C, LABEL)                                                        \
  {                                                                                             \
    "\x1b[0m \x1b[" C "m" LABEL "\x1b[0m \x1b[1;" C "m", "\x1b[0m\x1b[" C "m: ", "\x1b[" C "m", \
        "\x1b[1;" C "m"                                                                         \
  }
constexpr LevelStyles kLevelStyles[] = {
    QUILL_RIG_LEVEL_STYLES("31", "ERROR"), QUILL_RIG_LEVEL_STYLES("33", " WARN"),
    QUILL_RIG_LEVEL_STYLES("32", " INFO"), QUILL_RIG_LEVEL_STYLES("34", "DEBUG"),
    QUILL_RIG_LEVEL_STYLES("35", "TRACE")};
#undef QUILL_RIG_LEVEL_STYLES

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
      put_quoted(out, value.text());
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

void put_quoted(EventBuffer& out, std::string_view text) {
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

}  // namespace

void append_timestamp(std::string& out, Instant t) {
  char text[kMaxTimestamp];
  out.append(text, static_cast<std::size_t>(write_timestamp(text, t) - text));
}

void append_quoted(std::string& out, std::string_view text) {
  EventBuffer a;
  put_quoted(a, text);
  out.append(a.view());
}

EventBuffer::~EventBuffer() {
  if (begin_ != inline_) std::free(begin_);
}

void EventBuffer::grow(std::size_t n) {
  const std::size_t used = size();
  const std::size_t capacity = std::max(2 * static_cast<std::size_t>(end_ - begin_), used + n);
  char* bigger = static_cast<char*>(std::malloc(capacity));
  if (bigger == nullptr) throw std::bad_alloc();
  std::memcpy(bigger, begin_, used);
  if (begin_ != inline_) std::free(begin_);
  begin_ = bigger;
  p_ = bigger + used;
  end_ = bigger + capacity;
}

bool render_event(std::string& out, const LogEvent& event, std::optional<Instant> now) {
  EventBuffer buffer;
  const bool ok = render_event(buffer, event, now);
  out.append(buffer.view());
  return ok;
}

bool render_event(EventBuffer& a, const LogEvent& event, std::optional<Instant> now) {
  const EventMetadata& meta = event.metadata;
  const LevelStyles& styles = level_styles(meta.level);

  // The header up to the fields, written into one reserved span.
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
