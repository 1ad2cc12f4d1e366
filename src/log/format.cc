#include "log/format.h"

#include <algorithm>
#include <charconv>

#include "log/event.h"

namespace quill_rig::log {

namespace {

void append_padded(std::string& out, std::uint64_t n, int width) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) out.push_back('0');
  out.append(digits, end);
}

template <class Int>
void append_int(std::string& out, Int n) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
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

// Days since 1970-01-01 to a proleptic Gregorian date, in 400-year eras.
constexpr CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + 719468;  // days since 0000-03-01
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;                                // [0, 146096]
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);        // [0, 365]
  const std::int64_t mp = (5 * doy + 2) / 153;                              // [0, 11]
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

void append_sgr(std::string& out, std::string_view params) {
  out.append("\x1b[").append(params).push_back('m');
}

constexpr std::string_view kReset = "\x1b[0m";

bool append_debug(std::string& out, const FieldValue& value) {
  switch (value.kind()) {
    case FieldValue::Kind::none:
      return true;
    case FieldValue::Kind::preformatted:
      out.append(value.text());
      return true;
    case FieldValue::Kind::string:
      append_quoted(out, value.text());
      return true;
    case FieldValue::Kind::signed_int:
      append_int(out, value.signed_value());
      return true;
    case FieldValue::Kind::unsigned_int:
      append_int(out, value.unsigned_value());
      return true;
    case FieldValue::Kind::real: {
      char text[32];
      char* end = std::to_chars(text, text + sizeof text, value.real_value()).ptr;
      std::string_view s(text, static_cast<std::size_t>(end - text));
      out.append(s);
      // A whole number still reads as a real number.
      if (s.find_first_not_of("-0123456789") == std::string_view::npos) out.append(".0");
      return true;
    }
    case FieldValue::Kind::truth:
      out.append(value.truth_value() ? "true" : "false");
      return true;
    case FieldValue::Kind::debug:
      return value.render_debug(out);
  }
  return false;
}

}  // namespace

void append_timestamp(std::string& out, Instant t) {
  const std::int64_t days = floor_div(t.seconds, 86400);
  const std::int64_t second_of_day = t.seconds - days * 86400;
  const CivilDate date = civil_from_days(days);

  if (date.year > 9999) {
    out.push_back('+');
    append_int(out, date.year);
  } else if (date.year >= 0) {
    append_padded(out, static_cast<std::uint64_t>(date.year), 4);
  } else {
    out.push_back('-');
    append_padded(out, static_cast<std::uint64_t>(-date.year), 4);
  }
  out.push_back('-');
  append_padded(out, date.month, 2);
  out.push_back('-');
  append_padded(out, date.day, 2);
  out.push_back('T');
  append_padded(out, static_cast<std::uint64_t>(second_of_day / 3600), 2);
  out.push_back(':');
  append_padded(out, static_cast<std::uint64_t>(second_of_day / 60 % 60), 2);
  out.push_back(':');
  append_padded(out, static_cast<std::uint64_t>(second_of_day % 60), 2);
  out.push_back('.');
  append_padded(out, t.nanos / 1000, 6);
  out.push_back('Z');
}

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\0':
        out.append("\\0");
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          static constexpr char hex[] = "0123456789abcdef";
          auto b = static_cast<unsigned char>(c);
          out.append("\\u{");
          if (b >= 0x10) out.push_back(hex[b >> 4]);
          out.push_back(hex[b & 0xf]);
          out.push_back('}');
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

bool render_event(std::string& out, const LogEvent& event, std::optional<Instant> now) {
  const EventMetadata& meta = event.metadata;
  const std::string_view colour = colour_parameter(meta.level);

  out.append("  \x1b[2m");
  if (now) {
    append_timestamp(out, *now);
  } else {
    out.append("<unknown time>");
  }
  out.append(kReset).push_back(' ');

  append_sgr(out, colour);
  out.append(label(meta.level)).append(kReset).push_back(' ');

  out.append("\x1b[1;").append(colour).push_back('m');
  out.append(meta.target).append(kReset);
  append_sgr(out, colour);
  out.append(": ");

  bool first = true;
  const std::size_t count = std::min(meta.field_names.size(), event.values.size());
  for (std::size_t i = 0; i < count; ++i) {
    const FieldValue& value = event.values[i];
    if (value.kind() == FieldValue::Kind::none) continue;
    if (!first) out.append(", ");
    first = false;
    const std::string_view name = meta.field_names[i];
    if (name == "message") {
      append_sgr(out, colour);
    } else {
      out.append("\x1b[1;").append(colour).push_back('m');
      out.append(name).append(kReset);
      append_sgr(out, colour);
      out.append(": ");
    }
    if (name == "message" && value.kind() == FieldValue::Kind::string) {
      out.append(value.text());  // the message reads as text, never quoted
    } else if (!append_debug(out, value)) {
      return false;
    }
  }
  out.append(kReset).push_back('\n');

  if (meta.file != nullptr) {
    out.append("    \x1b[2;3mat\x1b[0m ").append(meta.file);
    if (meta.line != 0) {
      out.push_back(':');
      append_int(out, meta.line);
    }
    out.push_back('\n');
  }
  out.push_back('\n');
  return true;
}

}  // namespace quill_rig::log
