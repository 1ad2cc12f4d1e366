#include "base/utf8.h"

#include <gtest/gtest.h>

namespace quill_rig::utf8 {
namespace {

const std::string R(kReplacement);

TEST(utf8, lossy_conversion_replaces_each_maximal_subpart) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"bench", "bench"},
      {"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xE3\x83\xBF", "\xE3\x83\xBF"},  // U+30FF: 0xBF, the highest continuation byte, last
      // U+0080, U+07FF and U+0800: the lowest and highest lead bytes of two
      // (0xC2, 0xDF), and the lowest of three (0xE0).
      {"\xC2\x80 \xDF\xBF \xE0\xA0\x80", "\xC2\x80 \xDF\xBF \xE0\xA0\x80"},
      {"\xFF", R},
      {"a\x80\x80z", "a" + R + R + "z"},  // lone continuation bytes
      {"\xC3", R},                        // truncated at the end
      {"\xE2\x82", R},                    // one maximal subpart, not two
      {"\xE2\x82z", R + "z"},
      {"\xF0\x9F\x98", R},
      {"\xC0\xAF", R + R},                  // overlong lead bytes never start a subpart
      {"\xE0\x80\xAF", R + R + R},          // overlong three-byte form
      {"\xED\xA0\x80", R + R + R},          // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xF5\x80", R + R},
      {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", R + R + R + R + "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_lossy(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(is_valid(c.in), c.in == c.out) << testing::PrintToString(c.in);
  }
}

TEST(utf8, decodes_scalar_values) {
  EXPECT_EQ(decode_one("A").scalar, U'A');
  EXPECT_EQ(decode_one("\xC3\xA9").scalar, U'\u00E9');
  EXPECT_EQ(decode_one("\xE2\x82\xAC").scalar, U'\u20AC');
  Decoded d = decode_one("\xF0\x9F\x98\x80");
  EXPECT_EQ(d.scalar, U'\U0001F600');
  EXPECT_EQ(d.length, 4u);
  EXPECT_TRUE(d.valid);
}

// A view cut inside a character ends there, though the bytes after it in
// memory would complete the character.
TEST(utf8, a_view_that_ends_inside_a_character_decodes_what_it_holds) {
  for (std::string_view whole : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
      SCOPED_TRACE(testing::PrintToString(whole) + " cut at " + std::to_string(cut));
      const Decoded d = decode_one(whole.substr(0, cut));
      EXPECT_EQ(d.scalar, U'\uFFFD');
      EXPECT_EQ(d.length, cut);
      EXPECT_FALSE(d.valid);
      EXPECT_FALSE(is_valid(whole.substr(0, cut)));
    }
  }
}

}  // namespace
}  // namespace quill_rig::utf8
