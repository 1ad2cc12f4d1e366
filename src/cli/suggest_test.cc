#include "cli/suggest.h"

#include <gtest/gtest.h>

namespace quill_rig::cli {
namespace {

TEST(jaro, scores_as_defined) {
  struct Case {
    std::string_view a, b;
    double score;
  };
  const Case cases[] = {
      {"", "", 1.0},
      {"", "help", 0.0},
      {"help", "", 0.0},
      {"x", "x", 1.0},
      {"x", "y", 0.0},
      {"help", "help", 1.0},
      {"bnch", "help", 0.0},
      {"bnch", "bench", (1.0 + 0.8 + 1.0) / 3},
      {"hlep", "help", (1.0 + 1.0 + 0.75) / 3},  // e lands left of l: one transposition
      {"e", "bench", (1.0 + 0.2 + 1.0) / 3},
      {"e", "help", (1.0 + 0.25 + 1.0) / 3},
      {"--help", "help", (4.0 / 6 + 1.0 + 1.0) / 3},
      {"version", "help", (1.0 / 7 + 0.25 + 1.0) / 3},
      // Only 'c' lands left of its predecessor: one transposition, where
      // counting out-of-order pairs would give one and a half.
      {"cabdef", "abcdef", (1.0 + 1.0 + 5.0 / 6) / 3},
      // Matches are searched only within the window, floor(6/2) - 1 = 2.
      {"abcxyz", "xyzabc", 0.0},
      // Characters, not bytes: the accented letter counts once.
      {"b\xC3\xA9nch", "bench", (0.8 + 0.8 + 1.0) / 3},
      {"Help", "help", (0.75 + 0.75 + 1.0) / 3},
  };
  // Equal up to the last bits; the rounding that decides the threshold is
  // the next test's.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(jaro(c.a, c.b), c.score) << c.a << " / " << c.b;
  }
  // The figures as rounded to four places.
  EXPECT_NEAR(jaro("bnch", "bench"), 0.9333, 5e-5);
  EXPECT_NEAR(jaro("hlep", "help"), 0.9167, 5e-5);
  EXPECT_NEAR(jaro("e", "bench"), 0.7333, 5e-5);
  EXPECT_NEAR(jaro("e", "help"), 0.75, 5e-5);
  EXPECT_NEAR(jaro("--help", "help"), 0.8889, 5e-5);
  EXPECT_NEAR(jaro("version", "help"), 0.4643, 5e-5);
}

TEST(jaro, multiplies_by_a_third_rather_than_dividing_by_three) {
  // (1 + 0.1 + 1) / 3 would be 0.7000000000000001, just above the threshold.
  EXPECT_EQ(jaro("q", "q123456789"), 0.7);
  EXPECT_TRUE(suggest("q", std::vector<std::string_view>{"q123456789"}).empty());
}

TEST(suggest, keeps_scores_above_the_threshold_least_similar_first) {
  using Names = std::vector<std::string>;
  using Candidates = std::vector<std::string_view>;
  const Candidates root{"bench", "help"};
  EXPECT_EQ(suggest("bnch", root), Names{"bench"});
  EXPECT_EQ(suggest("e", root), (Names{"bench", "help"}));
  EXPECT_EQ(suggest("e", Candidates{"help", "bench"}), (Names{"bench", "help"}));
  EXPECT_EQ(suggest("foo", root), Names{});
  EXPECT_EQ(suggest("version", Candidates{"help"}), Names{});
  // Equal scores keep the candidates' order.
  EXPECT_EQ(suggest("abc", Candidates{"abce", "abcd"}), (Names{"abce", "abcd"}));
  EXPECT_EQ(suggest("x", Candidates{}), Names{});
}

TEST(suggest, orders_more_candidates_than_a_command_has) {
  std::vector<std::string_view> many(40, "abcx");
  many[3] = "abc";
  many[37] = "abc";
  many[20] = "zzz";
  std::vector<std::string> expected(37, "abcx");
  expected.insert(expected.end(), {"abc", "abc"});
  EXPECT_EQ(suggest("abc", many), expected);
}

}  // namespace
}  // namespace quill_rig::cli
