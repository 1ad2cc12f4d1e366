#include "term/style.h"

#include <gtest/gtest.h>

#include <string>

namespace quill_rig::term {
namespace {

TEST(style, every_role_has_its_sequences) {
  struct Case {
    Style style;
    std::string_view start;
    std::string_view reset;
  };
  const Case cases[] = {
      {Style::heading, "\x1b[1m\x1b[4m", "\x1b[0m"},
      {Style::error, "\x1b[1m\x1b[31m", "\x1b[0m"},
      {Style::usage_heading, "\x1b[1m\x1b[4m", "\x1b[0m"},
      {Style::literal, "\x1b[1m", "\x1b[0m"},
      {Style::placeholder, "", ""},
      {Style::valid, "\x1b[32m", "\x1b[0m"},
      {Style::invalid, "\x1b[33m", "\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    EXPECT_EQ(start_sequence(c.style), c.start);
    EXPECT_EQ(reset_sequence(c.style), c.reset);
  }
}

TEST(style, spans_are_start_text_reset_even_when_empty) {
  StyledText t;
  t.push(Style::error, "error:").push(" bad '").push(Style::invalid, "").push("' ");
  t.push(Style::placeholder, "[COMMAND]");
  EXPECT_EQ(t.ansi(), "\x1b[1m\x1b[31merror:\x1b[0m bad '\x1b[33m\x1b[0m' [COMMAND]");
}

TEST(style, grows_past_any_reservation_and_copies_whole) {
  StyledText t;
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    t.push(Style::literal, "x").push("ab").push(Style::placeholder, "");
    expected += "\x1b[1mx\x1b[0mab";
  }
  EXPECT_EQ(t.ansi(), expected);
  t.push(t);  // itself, while it grows
  expected += expected;
  EXPECT_EQ(t.ansi(), expected);

  const StyledText copy = t;
  StyledText assigned;
  assigned.push("old");
  assigned = copy;
  StyledText moved = std::move(t);
  EXPECT_EQ(copy.ansi(), expected);
  EXPECT_EQ(assigned.ansi(), expected);
  EXPECT_EQ(moved.ansi(), expected);

  StyledText blank;
  blank.push(Style::placeholder, "").push("").push(StyledText());
  EXPECT_TRUE(blank.empty());
  EXPECT_EQ(blank.ansi(), "");
}

TEST(style, trim_removes_outer_whitespace_but_keeps_sequences) {
  StyledText t;
  t.push("\n  ").push(Style::usage_heading, "Usage:").push(" x \n\n");
  EXPECT_EQ(t.trim().ansi(), "\x1b[1m\x1b[4mUsage:\x1b[0m x");
  StyledText blank;
  blank.push(" \t\n");
  EXPECT_EQ(blank.trim().ansi(), "");
}

}  // namespace
}  // namespace quill_rig::term
