// The event renderer on arbitrary levels, targets, locations, fields and
// clock readings, the extremes of the seconds count included.
//
// Checks: the output is the layout's header line, location line (only with a
// file) and closing empty line, in that order and nothing else; each piece
// holds what the event gave it; the timestamp names the instant it was given
// (checked by converting the date back to a day count); a string field reads
// back through its quoting and a real number through its digits; rendering
// fails exactly when a debug rendering fails; both buffers give the same
// bytes, also when one is reused.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "log/event.h"
#include "log/format.h"

using namespace quill_rig;
using log::FieldValue;

namespace {

struct DebugObject {
  std::string text;
  bool ok;
};

bool render_debug_object(const void* object, std::string& out) {
  const auto& o = *static_cast<const DebugObject*>(object);
  out.append(o.text);
  return o.ok;
}

// Text that the layout writes as it is: without line feeds, so that the
// lines of the output are the layout's own.
std::string verbatim_text(FuzzedDataProvider& in, std::size_t max) {
  std::string s = in.ConsumeRandomLengthString(max);
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

// Reads the output front to back against what the event holds.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  void expect(std::string_view piece) {
    FUZZ_CHECK(rest_.substr(0, piece.size()) == piece);
    rest_.remove_prefix(piece.size());
  }
  // The bytes up to (not including) the first that is not in `set`.
  std::string_view take_run(std::string_view set) {
    const std::size_t n = std::min(rest_.find_first_not_of(set), rest_.size());
    const std::string_view run = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return run;
  }
  char take() {
    FUZZ_CHECK(!rest_.empty());
    const char c = rest_[0];
    rest_.remove_prefix(1);
    return c;
  }
  bool at_end() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

std::int64_t to_int(std::string_view digits) {
  std::int64_t n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  FUZZ_CHECK(error == std::errc() && end == digits.data() + digits.size());
  return n;
}

__int128 floor_div(__int128 a, __int128 b) {
  __int128 q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1970-01-01 to a proleptic Gregorian date: the opposite direction
// of what the renderer computes, in a width that cannot overflow.
__int128 days_from_civil(__int128 y, int m, int d) {
  y -= m <= 2;
  const __int128 era = floor_div(y, 400);
  const __int128 yoe = y - era * 400;
  const int mp = m > 2 ? m - 3 : m + 9;
  const __int128 doy = (153 * mp + 2) / 5 + d - 1;
  const __int128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool is_leap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

void check_timestamp(Reader& r, log::Instant t) {
  std::int64_t year;
  if (std::string_view sign(r.take_run("+-")); sign == "+") {
    const std::string_view digits = r.take_run("0123456789");
    FUZZ_CHECK(digits.size() >= 5 && digits[0] != '0');
    year = to_int(digits);
  } else if (sign == "-") {
    const std::string_view digits = r.take_run("0123456789");
    FUZZ_CHECK(digits.size() >= 4 && (digits.size() == 4 || digits[0] != '0'));
    year = -to_int(digits);
    FUZZ_CHECK(year < 0);
  } else {
    FUZZ_CHECK(sign.empty());
    const std::string_view digits = r.take_run("0123456789");
    FUZZ_CHECK(digits.size() == 4);
    year = to_int(digits);
  }
  auto two = [&r] {
    const char a = r.take(), b = r.take();
    FUZZ_CHECK(a >= '0' && a <= '9' && b >= '0' && b <= '9');
    return (a - '0') * 10 + (b - '0');
  };
  r.expect("-");
  const int month = two();
  r.expect("-");
  const int day = two();
  r.expect("T");
  const int hour = two();
  r.expect(":");
  const int minute = two();
  r.expect(":");
  const int second = two();
  r.expect(".");
  const int micros = two() * 10000 + two() * 100 + two();
  r.expect("Z");

  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  FUZZ_CHECK(month >= 1 && month <= 12);
  FUZZ_CHECK(day >= 1 && day <= kMonthDays[month - 1] + (month == 2 && is_leap(year)));
  FUZZ_CHECK(hour < 24 && minute < 60 && second < 60);
  FUZZ_CHECK(static_cast<std::uint32_t>(micros) == t.nanos() / 1000);
  const __int128 seconds =
      days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  FUZZ_CHECK(seconds == t.seconds());
}

// A double-quoted string with backslash escapes that must read back as `text`.
void check_quoted(Reader& r, std::string_view text) {
  r.expect("\"");
  std::string read;
  for (char c = r.take(); c != '"'; c = r.take()) {
    const auto b = static_cast<unsigned char>(c);
    FUZZ_CHECK(b >= 0x20 && b != 0x7F);
    if (c != '\\') {
      read.push_back(c);
      continue;
    }
    switch (r.take()) {
      case '"':
        read.push_back('"');
        break;
      case '\\':
        read.push_back('\\');
        break;
      case 'n':
        read.push_back('\n');
        break;
      case 'r':
        read.push_back('\r');
        break;
      case 't':
        read.push_back('\t');
        break;
      case '0':
        read.push_back('\0');
        break;
      case 'u': {
        r.expect("{");
        const std::string_view hex = r.take_run("0123456789abcdef");
        r.expect("}");
        unsigned value = 0;
        const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        FUZZ_CHECK(error == std::errc() && end == hex.data() + hex.size() && hex.size() <= 2);
        read.push_back(static_cast<char>(value));
        break;
      }
      default:
        FUZZ_CHECK(!"an unknown escape");
    }
  }
  FUZZ_CHECK(read == text);
}

void check_real(Reader& r, double d) {
  const std::string text(r.take_run("+-.0123456789eEinfNa"));
  if (std::isnan(d)) {
    FUZZ_CHECK(text == "NaN");
    return;
  }
  if (std::isinf(d)) {
    FUZZ_CHECK(text == (d < 0 ? "-inf" : "inf"));
    return;
  }
  // Reads as a real number, and as exactly this one.
  FUZZ_CHECK(text.find_first_of(".e") != std::string::npos);
  char* end = nullptr;
  FUZZ_CHECK(std::strtod(text.c_str(), &end) == d && *end == '\0');
}

template <class Int>
void check_integer(Reader& r, Int n) {
  char digits[24];
  r.expect({digits, static_cast<std::size_t>(std::to_chars(digits, digits + 24, n).ptr - digits)});
}

void check_value(Reader& r, const FieldValue& v, const DebugObject* debug) {
  switch (v.kind()) {
    case FieldValue::Kind::none:
      FUZZ_CHECK(!"a field without a value is written");
      return;
    case FieldValue::Kind::preformatted:
      r.expect(v.text());
      return;
    case FieldValue::Kind::string:
      check_quoted(r, v.text());
      return;
    case FieldValue::Kind::signed_int:
      check_integer(r, v.signed_value());
      return;
    case FieldValue::Kind::unsigned_int:
      check_integer(r, v.unsigned_value());
      return;
    case FieldValue::Kind::real:
      check_real(r, v.real_value());
      return;
    case FieldValue::Kind::truth:
      r.expect(v.truth_value() ? "true" : "false");
      return;
    case FieldValue::Kind::debug:
      r.expect(debug->text);
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);

  constexpr log::LogLevel kLevels[] = {log::LogLevel::ERROR, log::LogLevel::WARN,
                                       log::LogLevel::INFO, log::LogLevel::DEBUG,
                                       log::LogLevel::TRACE};
  const log::LogLevel level = in.PickValueInArray(kLevels);
  const std::string target = verbatim_text(in, 64);
  const std::string file = verbatim_text(in, 2000);
  const std::uint32_t line = in.ConsumeBool() ? in.ConsumeIntegral<std::uint32_t>() : 0;

  std::optional<std::int64_t> seconds;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      break;
    case 1:  // anywhere
      seconds = in.ConsumeIntegral<std::int64_t>();
      break;
    case 2:  // near either end of the seconds count
      seconds =
          in.ConsumeBool()
              ? std::numeric_limits<std::int64_t>::min() + in.ConsumeIntegral<std::uint32_t>()
              : std::numeric_limits<std::int64_t>::max() - in.ConsumeIntegral<std::uint32_t>();
      break;
    case 3:  // within a few thousand years of 1970
      seconds = in.ConsumeIntegralInRange<std::int64_t>(-100'000'000'000, 100'000'000'000);
      break;
  }
  std::optional<log::Instant> now;
  if (seconds) {
    const std::uint32_t nanos = in.ConsumeIntegralInRange<std::uint32_t>(0, 999'999'999);
    now = log::Instant::from(*seconds, nanos);
    FUZZ_CHECK(now && now->seconds() == *seconds && now->nanos() == nanos);
    // A reading that leaves its second is refused.
    FUZZ_CHECK(!log::Instant::from(*seconds, std::int64_t{nanos} + 1'000'000'000));
  }

  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 12);
  std::vector<std::string> names, texts;
  std::deque<DebugObject> debug_objects;  // stable addresses
  std::vector<const DebugObject*> debug_of(count, nullptr);
  names.reserve(count);
  texts.reserve(count);
  std::vector<FieldValue> values;
  bool debug_fails = false;
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back(in.ConsumeBool() ? "message" : verbatim_text(in, 16));
    texts.push_back(in.ConsumeRandomLengthString(64));
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        values.emplace_back();
        break;
      case 1:
        std::replace(texts.back().begin(), texts.back().end(), '\n', ' ');
        values.push_back(FieldValue::preformatted(texts.back()));
        break;
      case 2:
        // Quoted, so line feeds are escaped; a message is written as it is.
        if (names.back() == "message") {
          std::replace(texts.back().begin(), texts.back().end(), '\n', ' ');
        }
        values.push_back(FieldValue::string(texts.back()));
        break;
      case 3:
        values.push_back(FieldValue::signed_int(in.ConsumeIntegral<std::int64_t>()));
        break;
      case 4:
        values.push_back(FieldValue::unsigned_int(in.ConsumeIntegral<std::uint64_t>()));
        break;
      case 5: {
        double d;
        const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
        std::memcpy(&d, &bits, sizeof d);
        values.push_back(FieldValue::real(d));
        break;
      }
      case 6:
        values.push_back(FieldValue::truth(in.ConsumeBool()));
        break;
      case 7: {
        std::replace(texts.back().begin(), texts.back().end(), '\n', ' ');
        debug_objects.push_back({texts.back(), in.ConsumeIntegralInRange(0, 7) != 0});
        debug_fails = debug_fails || !debug_objects.back().ok;
        debug_of[i] = &debug_objects.back();
        values.push_back(FieldValue::debug(debug_of[i], render_debug_object));
        break;
      }
    }
  }
  std::vector<std::string_view> name_views(names.begin(), names.end());

  const log::EventMetadata meta{"event", target, level, target, file, line, name_views};
  const log::LogEvent event{meta, values};

  // Rendering appends; what stands in the buffer before moves every
  // boundary of its room.
  const std::string before(in.ConsumeIntegralInRange<std::size_t>(0, 1100), 'b');
  log::EventBuffer buffer;
  buffer.put(before);
  const bool ok = render_event(buffer, event, now);
  FUZZ_CHECK(ok == !debug_fails);
  if (!ok) return 0;
  FUZZ_CHECK(buffer.view().substr(0, before.size()) == before);
  const std::string out(buffer.view().substr(before.size()));

  // Reused, the buffer gives the same bytes.
  buffer.clear();
  FUZZ_CHECK(render_event(buffer, event, now) && buffer.view() == out);

  const std::string c(log::color_parameter(level));
  Reader r(out);
  r.expect("  \x1b[2m");
  if (now) {
    check_timestamp(r, *now);
  } else {
    r.expect("<unknown time>");
  }
  r.expect("\x1b[0m \x1b[" + c + "m");
  r.expect(log::label(level));
  r.expect("\x1b[0m \x1b[1;" + c + "m");
  r.expect(target);
  r.expect("\x1b[0m\x1b[" + c + "m: ");
  bool first = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (values[i].kind() == FieldValue::Kind::none) continue;
    if (!first) r.expect(", ");
    first = false;
    if (names[i] == "message") {
      r.expect("\x1b[" + c + "m");
      if (values[i].kind() == FieldValue::Kind::string) {
        r.expect(values[i].text());
        continue;
      }
    } else {
      r.expect("\x1b[1;" + c + "m" + names[i] + "\x1b[0m\x1b[" + c + "m: ");
    }
    check_value(r, values[i], debug_of[i]);
  }
  r.expect("\x1b[0m\n");
  if (!file.empty()) {
    r.expect("    \x1b[2;3mat\x1b[0m ");
    r.expect(file);
    if (line != 0) r.expect(":" + std::to_string(line));
    r.expect("\n");
  }
  r.expect("\n");
  FUZZ_CHECK(r.at_end());
  FUZZ_CHECK(std::count(out.begin(), out.end(), '\n') == (file.empty() ? 2 : 3));
  return 0;
}
