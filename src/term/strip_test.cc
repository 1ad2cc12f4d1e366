#include "term/strip.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/utf8_reference.h"

namespace quill_rig::term {
namespace {

using namespace std::string_literals;

struct Case {
  std::string in;
  std::string out;
};

// Every case, each fed whole, split in two at every position, and one byte at a time.
void expect_stripped(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(strip(c.in), c.out);
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      StripFilter filter;
      std::string out;
      filter.write(std::string_view(c.in).substr(0, cut), out);
      filter.write(std::string_view(c.in).substr(cut), out);
      EXPECT_EQ(out, c.out) << "split at " << cut;
    }
    StripFilter filter;
    std::string out;
    for (char b : c.in) {
      filter.write(std::string_view(&b, 1), out);
    }
    EXPECT_EQ(out, c.out) << "byte by byte";
  }
}

TEST(strip, keeps_text_and_the_four_layout_controls) {
  expect_stripped({
      {"", ""},
      {"plain text, 100% ASCII ~!", "plain text, 100% ASCII ~!"},
      {"a\tb\nc\fd\re", "a\tb\nc\fd\re"},
      {"a\x00\x01\x07\x08\x0b\x0e\x1f\x7f"s
       "b",
       "ab"},
  });
}

TEST(strip, finds_a_control_anywhere_in_a_long_run_of_text) {
  // Runs of text pass at once; a control at every position of a run, and
  // every edge of the printable range, must still be seen.
  const std::string text = "0123456789abcdefghijklmnopqrstuv ~";
  for (char control : {'\x00', '\x1f', '\x7f', '\x80', '\xff', '\x18'}) {
    for (std::size_t at = 0; at <= text.size(); ++at) {
      std::string in = text;
      in.insert(at, 1, control);
      SCOPED_TRACE(::testing::PrintToString(in));
      EXPECT_EQ(strip(in), text);
    }
  }
}

TEST(strip, removes_style_sequences_from_the_programs_own_text) {
  expect_stripped({
      {"\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mfoo\x1b[0m'\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n",
       "error: unrecognized subcommand 'foo'\n\nUsage: quill_rig [COMMAND]\n"},
      {"'\x1b[33m\x1b[0m'", "''"},
  });
}

TEST(strip, removes_control_sequences_whole) {
  expect_stripped({
      {"\x1b[?25lA\x1b[2J\x1b[1;31;48;5;200mB", "AB"},
      {"\x1b[1 qA", "A"},      // intermediate byte
      {"\x1b[38:5:1mA", "A"},  // ':' sends the sequence to be ignored, up to its final byte
      {"\x1b[1?mA", "A"},      // a private marker after parameters, likewise
      {"\x1b[1 1mA", "A"},     // a parameter after an intermediate, likewise
      {"\x1b[3\x7f"
       "1mA",
       "A"},                     // DEL inside is ignored
      {"\x1b[3\n1mA", "\nA"},    // C0 controls inside are executed, not swallowed
      {"\x1b[31\x1b[0mA", "A"},  // ESC starts over
      {"\x1b[31\x18mA", "mA"},   // CAN aborts
      {"\x1b[31\x1amA", "mA"},   // SUB aborts
      {"\x1b"
       "7\x1b"
       "8\x1b(B\x1b#8\x1b=A",
       "A"},  // escape sequences, with intermediates
      {"\x1b\x1b"
       "7A",
       "A"},
      {"\x1b\nAB", "\nB"},  // the control is executed, and A still ends the sequence
      // Every executed C0 control, after ESC and inside a control sequence: the
      // sequence goes on and goes whole.
      {"\x1b\x1c[1mX\x1b\x1d[1mX\x1b\x1e[1mX\x1b\x1f[1mX", "XXXX"},
      {"\x1b[1\x1c;\x1d"
       "2\x1e\x1fmX",
       "X"},
      {"\x1b(\x1c\x1f"
       "BX",
       "X"},
      {"\x1b", ""},  // left unfinished
      {"A\x1b[12;", "A"},
      {"\x1b[mA\x1b[;1@B\x1b[2~C", "ABC"},  // no parameter, an empty one, each end of the finals
  });
}

TEST(strip, removes_string_sequences_up_to_their_terminator) {
  expect_stripped({
      {"\x1b]0;title\x07"
       "A",
       "A"},                                                          // OSC ended by BEL
      {"\x1b]8;;http://x.example/\x1b\\link\x1b]8;;\x1b\\", "link"},  // OSC ended by ST
      {"\x1b]0;a\nb\tc\x1b\\A", "A"},                                 // controls belong to the body
      {"\x1b]0;t\x18"
       "A",
       "A"},                                        // CAN aborts
      {"\x1b]0;t\x1b[1mA", "A"},                    // ESC starts a new sequence
      {"\x1bP1$r0m\x1b\\A", "A"},                   // DCS
      {"\x1bPq#0;2;0;0;0\n#0~~\x07~\x1b\\A", "A"},  // DCS body: BEL does not end it
      {"\x1bP1$r\xc3\xa9-hidden\x1b\\X", "X"},      // a DCS body holds any character
      {"\x1bP1:x\x1b\\A", "A"},                     // DCS header to be ignored
      {"\x1bP$\x1b\\A", "A"},
      {"\x1bP\x01\xff"
       "abc",
       "abc"},  // a C0 control in the header is ignored; an ill-formed byte still ends it
      {"A\x1bP1\xc3\xa9"
       "body\x1b\\y",
       "Ay"},  // a character in the DCS header acts as its final byte
      {"\x1bP1$\xe2\x82\xac"
       "b\x1b\\A",
       "A"},
      {"\x1bXsos\x07text\x1b\\A", "A"},  // SOS, PM, APC: only ST ends them
      {"\x1b^pm\x1b\\A", "A"},
      {"\x1b_apc\x1b\\A", "A"},
      {"\x1b]0;unterminated", ""},
  });
}

TEST(strip, treats_lone_c1_bytes_as_eight_bit_controls) {
  expect_stripped({
      {"\x9b"
       "31mA\x9b"
       "0m",
       "A"},  // CSI
      {"\x9d"
       "0;t\x9c"
       "A",
       "A"},  // OSC ... ST
      {"\x9d"
       "0;t\x07"
       "A",
       "A"},
      {"\x90q#0\x9c"
       "A",
       "A"},  // DCS
      {"\x98s\x9c\x9ep\x9c\x9f"
       "a\x9c"
       "A",
       "A"},  // SOS, PM, APC
      {"A\x85\x84\x8e\x9a"
       "B",
       "AB"},  // other C1 controls are executed
      {"\x1b]0;t\x84"
       "A",
       "A"},  // and abort a string
      {"\x1b[31\x9b"
       "0mA",
       "A"},
      {"\xc2\x9b"
       "31mA",
       "A"},  // the UTF-8 encoding of CSI is CSI too
      {"\xc2\x85"
       "A",
       "A"},
  });
}

TEST(strip, forwards_complete_utf8_characters) {
  expect_stripped({
      {"caf\xc3\xa9", "caf\xc3\xa9"},              // 2 bytes
      {"\xe2\x82\xac 5", "\xe2\x82\xac 5"},        // 3 bytes, 0x82 is not C1 here
      {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},  // 4 bytes
      {"\xc2\xa0\xef\xbf\xbd\xf4\x8f\xbf\xbf", "\xc2\xa0\xef\xbf\xbd\xf4\x8f\xbf\xbf"},
      {"\x1b]0;\xe2\x82\xac\x9c"
       "A",
       "A"},  // a body may hold any character
      {"\x1b\xc3\xa9"
       "A",
       "\xc3\xa9"
       "A"},  // a character ends a broken sequence
      {"\x1b[1\xe2\x82\xac"
       "A",
       "\xe2\x82\xac"
       "A"},
  });
}

TEST(strip, drops_ill_formed_utf8) {
  expect_stripped({
      {"\xff\xfe"
       "A\xc0\xaf"
       "B",
       "AB"},  // never valid, overlong
      {"\xa9"
       "A\xbf",
       "A"},  // stray continuation bytes
      {"\xc3"
       "A\xe2\x82"
       "B\xf0\x9f\x98"
       "C",
       "ABC"},  // cut short
      {"\xed\xa0\x80"
       "A\xf4\x90\x80\x80"
       "B",
       "AB"},  // surrogate, above U+10FFFF
      {"\xe0\x85"
       "A",
       "A"},                      // 0x85 cannot follow 0xE0: it is NEL
      {"\xe2\x82\x1b[1mA", "A"},  // ESC is never a continuation
      {"\x1b[1\xff"
       "A",
       "A"},  // ends a broken sequence
      {"\x1b]0;\xff\x07"
       "A",
       "A"},               // part of a body
      {"A\xe2\x82", "A"},  // left unfinished
  });
}

// Deterministic random bytes, weighted towards the bytes that steer the parser.
std::string random_bytes(std::mt19937& rng, std::size_t n) {
  static constexpr char kInteresting[] =
      "\x1b\x1b[]P^_X\\;:?0123 m\x07\x18\x1a\x7f\n\x9b\x9c"
      "\x9d\x90\x85\xc2\xe2\x82\xac\xf0\x9f\x98\x80\xed\xff";
  std::uniform_int_distribution<int> pick(0, 3);
  std::uniform_int_distribution<int> any(0, 255);
  std::uniform_int_distribution<std::size_t> special(0, sizeof kInteresting - 2);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(pick(rng) == 0 ? static_cast<char>(any(rng)) : kInteresting[special(rng)]);
  }
  return s;
}

TEST(strip, output_is_valid_utf8_without_escapes_and_chunking_changes_nothing) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 2000; ++round) {
    const std::string in = random_bytes(rng, 64);
    const std::string whole = strip(in);

    ASSERT_TRUE(testing::is_plain_text(whole)) << ::testing::PrintToString(in);

    StripFilter filter;
    std::string chunked;
    std::string_view rest = in;
    while (!rest.empty()) {
      const std::size_t n = std::min<std::size_t>(rest.size(), rng() % 7);
      filter.write(rest.substr(0, n), chunked);
      rest.remove_prefix(n);
    }
    EXPECT_EQ(chunked, whole) << ::testing::PrintToString(in);
  }
}

}  // namespace
}  // namespace quill_rig::term
