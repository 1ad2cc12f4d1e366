/*
 * Checks byte for byte what write_timestamp and render_event produce, with the colour escapes
 * spelled out in the expected strings. Most events are built as EventMetadata plus a FieldValue
 * array that runs parallel to the metadata's field names, then rendered into a fresh EventBuffer
 * and copied out. Two tests sweep the length of a path or a target, so that successive pieces of
 * an event land on the end of the buffer's inline 512 bytes. No clock is read: the time is passed
 * in, and having none is a valid input.
 */
#include "log/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>

#include "log/event.h"

namespace quill_rig::log {
namespace {

// The string is built from the array and what write_timestamp returns, so no terminating NUL is
// relied on. value() throws for a refused reading, so callers must pass nanos below 1,000,000,000.
std::string timestamp(std::int64_t seconds, std::uint32_t nanos = 0) {
  char text[kMaxTimestamp];
  return {text, write_timestamp(text, Instant::from(seconds, nanos).value())};
}

TEST(format, timestamp_renders_utc_instants) {
  struct Case {
    std::int64_t seconds;
    std::uint32_t nanos;
    const char* text;
  };
  // Nanoseconds count forward from the second even before 1970, so -1 s with 500,000,000 ns ends
  // in 59.5. There is a year 0000, and years outside 0000 to 9999 carry a sign. As a worked row,
  // 951,782,400 / 86,400 is day 11,016: 10,957 days up to 2000-01-01, plus 31 for January and 28
  // more.
  const Case cases[] = {
      {0, 0, "1970-01-01T00:00:00.000000Z"},
      {0, 999'999'999, "1970-01-01T00:00:00.999999Z"},  // truncated, not rounded
      {0, 1'999, "1970-01-01T00:00:00.000001Z"},
      {-1, 0, "1969-12-31T23:59:59.000000Z"},
      {-1, 500'000'000, "1969-12-31T23:59:59.500000Z"},  // 0.5 s before 1970
      {-86400, 0, "1969-12-31T00:00:00.000000Z"},
      {951'782'400, 0, "2000-02-29T00:00:00.000000Z"},    // leap day of a 400-year leap year
      {4'107'542'400, 0, "2100-03-01T00:00:00.000000Z"},  // 2100 is no leap year
      {1'709'164'800, 0, "2024-02-29T00:00:00.000000Z"},
      {1'798'163'555, 123'456'789, "2026-12-25T01:52:35.123456Z"},
      {253'402'300'799, 0, "9999-12-31T23:59:59.000000Z"},
      {253'402'300'800, 0, "+10000-01-01T00:00:00.000000Z"},
      {-62'167'219'200, 0, "0000-01-01T00:00:00.000000Z"},
      {-62'167'219'201, 0, "-0001-12-31T23:59:59.000000Z"},
      {-62'198'755'200, 0, "-0001-01-01T00:00:00.000000Z"},
      {-377'736'739'200, 0, "-10000-01-01T00:00:00.000000Z"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(timestamp(c.seconds, c.nanos), c.text) << c.seconds;
}

TEST(format, timestamp_agrees_with_a_day_by_day_calendar) {
  // Walks a plain calendar day by day for thousands of years, from year
  // -40000 and from 1970, checking the date part of every 97th day.
  auto leap = [](std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  // days_from must be the day number, counted from 1970-01-01, of 1 January in y0, because the
  // walk starts at m = 1, d = 1. Date and day number then advance together one at a time, so the
  // expected date is reached without dividing a day count.
  auto check = [&](std::int64_t y0, std::int64_t days_from, std::int64_t count) {
    std::int64_t y = y0, m = 1, d = 1;
    for (std::int64_t i = 0, day = days_from; i < count; ++i, ++day) {
      // 97 shares no factor with the 146,097 days of a 400-year cycle, so successive cycles are
      // sampled on different days while formatting only about one day in a hundred.
      if (i % 97 == 0) {
        char expected[64];
        // The sign is printed apart from the magnitude, so the padding to four digits applies to
        // the year alone: -1 gives -0001 and 10000 gives +10000.
        std::snprintf(expected, sizeof expected, "%s%04lld-%02lld-%02lld",
                      y < 0      ? "-"
                      : y > 9999 ? "+"
                                 : "",
                      static_cast<long long>(y < 0 ? -y : y), static_cast<long long>(m),
                      static_cast<long long>(d));
        const std::string text = timestamp(day * 86400);
        // A mismatch leaves only this lambda, so the first wrong day ends its walk and the other
        // walk still runs.
        ASSERT_EQ(text.substr(0, text.find('T')), expected) << day;
      }
      static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      // The leap rule holds for negative years too, since the remainder of an exact multiple is
      // zero whatever the sign.
      const int length = lengths[m - 1] + (m == 2 && leap(y) ? 1 : 0);
      if (++d > length) {
        d = 1;
        if (++m > 12) m = 1, ++y;
      }
    }
  };
  // This walk covers some 16,400 years and ends near year -23573, so it never reaches year 0; the
  // table of single instants covers that crossing.
  check(-40000, -15'329'228, 6'000'000);  // -40000-01-01 on: signed, five-digit years
  check(1970, 0, 3'000'000);              // past year 9999
}

TEST(format, timestamp_survives_the_extremes_of_the_seconds_count) {
  EXPECT_EQ(timestamp(std::numeric_limits<std::int64_t>::max()),
            "+292277026596-12-04T15:30:07.000000Z");
  // The lowest count lies 55,808 s before the midnight that begins 28 January, which is 30,592 s
  // into the 27th, or 08:29:52.
  EXPECT_EQ(timestamp(std::numeric_limits<std::int64_t>::min()),
            "-292277022657-01-27T08:29:52.000000Z");
  // The lowest day's last second and the next day's first: the day's start
  // lies below the lowest count.
  EXPECT_EQ(timestamp(-9'223'372'036'854'720'001), "-292277022657-01-27T23:59:59.000000Z");
  EXPECT_EQ(timestamp(-9'223'372'036'854'720'000), "-292277022657-01-28T00:00:00.000000Z");
}

TEST(format, timestamp_a_reading_outside_its_second_is_refused) {
  // Refused where the reading is made, so that no renderer ever sees one.
  struct Case {
    // Signed and 64 bits wide, so that -1 and 4,294,967,295 stay two different inputs.
    std::int64_t seconds, nanos;
    bool accepted;
  };
  // The largest accepted value is 999,999,999. A full second is refused, not carried into the
  // seconds, which at the highest count would have no room for it.
  const Case cases[] = {
      {0, 999'999'999, true},
      {0, 1'000'000'000, false},
      {0, 4'294'967'295, false},
      {std::numeric_limits<std::int64_t>::max(), 1'000'000'000, false},
      {0, -1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Instant::from(c.seconds, c.nanos).has_value(), c.accepted) << c.nanos;
}

constexpr std::string_view kMessageOnly[] = {"message"};
// Dereferencing an empty optional is not a constant expression, so a refused reading here would
// stop the build.
constexpr Instant kNoon = *Instant::from(1'798'200'000, 42'000);  // 2026-12-25T12:00:00.000042Z

// Returns a copy because the buffer behind the view ends with this call. A failed rendering is
// recorded without stopping the test, and passing nullopt for now selects the unknown-time text.
std::string render(const EventMetadata& meta, std::span<const FieldValue> values,
                   std::optional<Instant> now = kNoon) {
  EventBuffer out;
  EXPECT_TRUE(render_event(out, {meta, values}, now));
  return std::string(out.view());
}

TEST(format, an_info_event_with_location) {
  const EventMetadata meta{"event src/x.cc:7", "quill_rig", LogLevel::INFO, "quill_rig",
                           "src/x.cc",         7,           kMessageOnly};
  const FieldValue values[] = {FieldValue::preformatted("some bench run")};
  // The reset after the target drops the colour along with the bold, so the colour is opened again
  // for the colon and the message.
  EXPECT_EQ(render(meta, values),
            "  \x1b[2m2026-12-25T12:00:00.000042Z\x1b[0m \x1b[32m INFO\x1b[0m "
            "\x1b[1;32mquill_rig\x1b[0m\x1b[32m: \x1b[32msome bench run\x1b[0m\n"
            "    \x1b[2;3mat\x1b[0m src/x.cc:7\n"
            "\n");
}

TEST(format, every_level_has_its_label_and_color) {
  struct Case {
    LogLevel level;
    const char* label;
    const char* color;
  };
  const Case cases[] = {{LogLevel::TRACE, "TRACE", "35"},
                        {LogLevel::DEBUG, "DEBUG", "34"},
                        {LogLevel::INFO, " INFO", "32"},
                        {LogLevel::WARN, " WARN", "33"},
                        {LogLevel::ERROR, "ERROR", "31"}};
  for (const Case& c : cases) {
    const EventMetadata meta{"e", "t", c.level, "t", {}, 0, kMessageOnly};
    // The field named message is shown bare even when it holds a string value; under another name
    // the same value would come out in quotes.
    const FieldValue values[] = {FieldValue::string("m")};
    const std::string col = c.color;
    // In the final "mm" the first letter closes the colour escape and the second is the message.
    // The file is empty, so a blank line follows directly with no location.
    EXPECT_EQ(render(meta, values), "  \x1b[2m2026-12-25T12:00:00.000042Z\x1b[0m \x1b[" + col +
                                        "m" + c.label + "\x1b[0m \x1b[1;" + col + "mt\x1b[0m\x1b[" +
                                        col + "m: \x1b[" + col + "mm\x1b[0m\n\n");
  }
}

TEST(format, other_fields_show_their_name_and_debug_rendering) {
  // The message sits second on purpose: fields come out in the order of this array, and the
  // message keeps its place without showing its name.
  constexpr std::string_view names[] = {"count",   "message", "ratio", "name",
                                        "skipped", "ok",      "delta"};
  const EventMetadata meta{"e", "q", LogLevel::WARN, "q", "src/y.cc", 0, names};
  // Matched to the names by index. The default-constructed value under "skipped" leaves no trace
  // in the output, neither its name nor a second separator.
  const FieldValue values[] = {FieldValue::unsigned_int(3),
                               FieldValue::preformatted("hi"),
                               FieldValue::real(2.0),
                               FieldValue::string("a \"b\"\n"),
                               FieldValue(),
                               FieldValue::truth(false),
                               FieldValue::signed_int(-5)};
  EXPECT_EQ(render(meta, values, std::nullopt),
            "  \x1b[2m<unknown time>\x1b[0m \x1b[33m WARN\x1b[0m \x1b[1;33mq\x1b[0m\x1b[33m: "
            "\x1b[1;33mcount\x1b[0m\x1b[33m: 3, \x1b[33mhi, "
            "\x1b[1;33mratio\x1b[0m\x1b[33m: 2.0, "
            "\x1b[1;33mname\x1b[0m\x1b[33m: \"a \\\"b\\\"\\n\", "
            "\x1b[1;33mok\x1b[0m\x1b[33m: false, "
            "\x1b[1;33mdelta\x1b[0m\x1b[33m: -5\x1b[0m\n"
            "    \x1b[2;3mat\x1b[0m src/y.cc\n"  // a file without a line number
            "\n");
}

TEST(format, a_string_field_is_quoted_with_backslash_escapes) {
  constexpr std::string_view names[] = {"s"};
  const EventMetadata meta{"e", "t", LogLevel::INFO, "t", {}, 0, names};
  struct Case {
    std::string_view value;
    const char* text;
  };
  const Case cases[] = {
      {"C:\\dir", "\"C:\\\\dir\""},
      {"\"", "\"\\\"\""},
      {"\t\r\n", "\"\\t\\r\\n\""},
      {std::string_view("\0", 1), "\"\\0\""},
      {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      {"r\xc3\xa9 ~", "\"r\xc3\xa9 ~\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    const FieldValue values[] = {FieldValue::string(c.value)};
    const std::string out = render(meta, values);
    // The needle runs from the end of the field's name to the reset and newline, so stray text on
    // either side of the value fails the match.
    EXPECT_NE(out.find(std::string("s\x1b[0m\x1b[32m: ") + c.text + "\x1b[0m\n"), std::string::npos)
        << out;
  }
}

TEST(format, real_numbers_read_back_exactly) {
  constexpr std::string_view names[] = {"x"};
  const EventMetadata meta{"e", "t", LogLevel::INFO, "t", {}, 0, names};
  struct Case {
    double value;
    const char* text;
  };
  // The digits are the fewest that read back to the same double, so a third takes sixteen. A whole
  // number gains ".0" to show that it is real, but not when it is written with an exponent, as
  // 1e+21 is.
  const Case cases[] = {{2.0, "2.0"},
                        {-0.5, "-0.5"},
                        {0.1, "0.1"},
                        {1e21, "1e+21"},
                        {1.0 / 3, "0.3333333333333333"},
                        {-1e-7, "-1e-07"}};
  for (const Case& c : cases) {
    const FieldValue values[] = {FieldValue::real(c.value)};
    const std::string out = render(meta, values);
    EXPECT_NE(out.find(std::string("x\x1b[0m\x1b[32m: ") + c.text + "\x1b[0m\n"), std::string::npos)
        << out;
  }
}

TEST(format, an_event_without_fields_ends_its_header_after_the_colon) {
  // The reset is written even though no field follows, so the colour cannot run on into later
  // output.
  const EventMetadata meta{"e", "t", LogLevel::ERROR, "t", {}, 0, {}};
  EXPECT_EQ(render(meta, {}),
            "  \x1b[2m2026-12-25T12:00:00.000042Z\x1b[0m \x1b[31mERROR\x1b[0m "
            "\x1b[1;31mt\x1b[0m\x1b[31m: \x1b[0m\n\n");
}

TEST(format, the_location_line_fits_the_buffer_at_every_length) {
  // A ten-digit line at every path length, so that the end of the event
  // meets the end of the buffer's room exactly once, inline and grown.
  EventBuffer buffer;
  // The rest of the event takes 113 bytes, so at a path of 399 it fills the 512 inline bytes
  // exactly, and one more byte makes the buffer grow.
  for (std::size_t length = 1; length <= 1100; ++length) {
    const std::string file(length, 'f');
    const EventMetadata meta{"e", "t", LogLevel::INFO, "t", file, 4'294'967'295, kMessageOnly};
    const FieldValue values[] = {FieldValue::preformatted("m")};
    const std::string expected = "    \x1b[2;3mat\x1b[0m " + file + ":4294967295\n\n";
    const std::string out = render(meta, values);
    // The min keeps the start position from wrapping below zero when the output is shorter than
    // expected; the comparison then fails instead of substr throwing.
    ASSERT_EQ(out.substr(out.size() - std::min(out.size(), expected.size())), expected);
    // The same after what an earlier event left in a reused buffer.
    buffer.clear();
    // render_event appends, so these bytes stay in front and shift the same event to another
    // offset, in a buffer that may already have grown.
    buffer.put(file);
    ASSERT_TRUE(render_event(buffer, {meta, values}, kNoon));
    ASSERT_EQ(buffer.view().substr(length), out);
  }
}

// A buffer with guard bytes right after its inline room: a piece written
// past the room that was asked for lands in the guard, with or without a
// sanitizer.
struct GuardedBuffer {
  EventBuffer buffer;
  char guard[64];
};
// If the room changed size or the class gained a member, the guard might no longer adjoin the
// room, and the test could pass without checking anything.
static_assert(sizeof(EventBuffer) == sizeof(ByteBuffer) + 512, "the guard follows the room");

TEST(format, every_piece_is_written_within_the_room_asked_for) {
  // A target of every length, so that the header, an integer field and the
  // location line each meet the end of the inline room, and pass it.
  static constexpr std::string_view names[] = {"message", "n"};
  // The lowest 64-bit integer takes 20 characters with its sign, the longest an integer field can
  // get.
  const FieldValue values[] = {FieldValue::preformatted("m"),
                               FieldValue::signed_int(std::numeric_limits<std::int64_t>::min())};
  // 60 bytes precede the target and 161 surround it in all. The event therefore outgrows 512 bytes
  // from a target of 352 on, and the target's own end reaches the boundary at 452.
  for (std::size_t length = 1; length <= 600; ++length) {
    const std::string target(length, 't');
    const EventMetadata meta{"e", target, LogLevel::INFO, target, "src/x.cc", 4'294'967'295, names};
    GuardedBuffer g;
    // Filled before rendering, so that a changed byte can only come from a write past the room,
    // even if the buffer grew afterwards.
    std::fill(std::begin(g.guard), std::end(g.guard), 'g');
    ASSERT_TRUE(render_event(g.buffer, {meta, values}, kNoon));
    ASSERT_EQ(std::string_view(g.guard, sizeof g.guard), std::string(sizeof g.guard, 'g'))
        << "a target of " << length << " bytes";
    ASSERT_EQ(
        g.buffer.view(),
        "  \x1b[2m2026-12-25T12:00:00.000042Z\x1b[0m \x1b[32m INFO\x1b[0m \x1b[1;32m" + target +
            "\x1b[0m\x1b[32m: \x1b[32mm, \x1b[1;32mn\x1b[0m\x1b[32m: -9223372036854775808\x1b[0m\n"
            "    \x1b[2;3mat\x1b[0m src/x.cc:4294967295\n\n");
  }
}

// The field passes its own object to its render function, whatever the
// object: two fields of one type show their own values.
TEST(format, a_debug_field_shows_what_its_object_renders_to) {
  struct Point {
    int x, y;
  };
  const auto render_point = [](const void* object, std::string& out) {
    // The cast is valid only because the pointer handed to FieldValue::debug below is that of a
    // Point.
    const auto& p = *static_cast<const Point*>(object);
    out += "Point { x: " + std::to_string(p.x) + ", y: " + std::to_string(p.y) + " }";
    return true;
  };
  const Point from{1, -2}, to{30, 4};
  constexpr std::string_view names[] = {"from", "to"};
  const EventMetadata meta{"e", "t", LogLevel::INFO, "t", {}, 0, names};
  const FieldValue values[] = {FieldValue::debug(&from, render_point),
                               FieldValue::debug(&to, render_point)};
  const std::string out = render(meta, values);
  // The needles include what follows each value, a separator for the first field and the reset for
  // the last, which also fixes their order.
  EXPECT_NE(out.find("from\x1b[0m\x1b[32m: Point { x: 1, y: -2 }, "), std::string::npos) << out;
  EXPECT_NE(out.find("to\x1b[0m\x1b[32m: Point { x: 30, y: 4 }\x1b[0m\n"), std::string::npos)
      << out;
}

TEST(format, a_failing_debug_rendering_fails_the_event) {
  const EventMetadata meta{"e", "t", LogLevel::INFO, "t", {}, 0, kMessageOnly};
  // The object pointer may be null here because the function never looks at it.
  const FieldValue values[] = {
      FieldValue::debug(nullptr, [](const void*, std::string&) { return false; })};
  EventBuffer out;
  // Only the return value is checked: after a failure the buffer may hold part of the event, and
  // the caller has to clear it.
  EXPECT_FALSE(render_event(out, {meta, values}, kNoon));
}

}  // namespace
}  // namespace quill_rig::log
