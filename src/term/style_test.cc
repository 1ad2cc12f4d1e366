/*
 * Checks the terminal output of StyledText: a styled push yields start sequences, the text and a
 * reset, while a plain push or the placeholder role yields the text alone. The cases go from
 * single roles to exact strings, then to growth, self-append, copying and trimming.
 */
#include "term/style.h"

#include <gtest/gtest.h>

#include <string>

#include "term/strip.h"

namespace quill_rig::term {
namespace {

TEST(style, every_role_strips_to_its_bare_text) {
  // The exact sequences show in the help and error texts; here, that each
  // role wraps its text in whole sequences, or in none without attributes.
  const Style roles[] = {Style::heading,     Style::error, Style::usage_heading, Style::literal,
                         Style::placeholder, Style::valid, Style::invalid};
  for (const Style role : roles) {
    SCOPED_TRACE(static_cast<int>(role));
    StyledText t;
    t.push(role, "x");
    EXPECT_EQ(strip(t.ansi()), "x");
    if (role == Style::placeholder) {
      EXPECT_EQ(t.ansi(), "x");
    } else {
      EXPECT_TRUE(t.ansi().starts_with("\x1b[")) << t.ansi();
      EXPECT_TRUE(t.ansi().ends_with("x\x1b[0m")) << t.ansi();
    }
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
  // Each round adds 11 bytes: a 4-byte start, "x", a 4-byte reset and "ab". The empty placeholder
  // adds none, so 200 rounds give 2200 bytes, and appending the text to itself gives 4400.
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
  // The target starts with other text, so an assignment that appended instead of replacing would
  // show.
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
  // The leading whitespace stands before the start sequence. The space after the reset stays,
  // since "x" follows it and makes it inner.
  t.push("\n  ").push(Style::usage_heading, "Usage:").push(" x \n\n");
  EXPECT_EQ(t.trim().ansi(), "\x1b[1m\x1b[4mUsage:\x1b[0m x");
  StyledText blank;
  blank.push(" \t\n");
  EXPECT_EQ(blank.trim().ansi(), "");
}

}  // namespace
}  // namespace quill_rig::term
