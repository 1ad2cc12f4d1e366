#include "cli/suggest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quill_rig::cli {
namespace {

bool same(Similarity a, Similarity b) {
  return !(a < b) && !(b < a);
}

TEST(jaro, scores_as_defined) {
  struct Case {
    std::string_view a, b;
    Similarity score;
  };
  const Case cases[] = {
      {"", "", {1, 1}},
      {"", "help", {0, 1}},
      {"help", "", {0, 1}},
      {"x", "x", {1, 1}},
      {"x", "y", {0, 1}},
      {"ab", "a", {5, 6}},  // (1/2 + 1 + 1) / 3: one character is not scored as two would be
      {"help", "help", {1, 1}},
      {"bnch", "help", {0, 1}},
      {"bnch", "bench", {14, 15}},  // (1 + 4/5 + 1) / 3
      {"hlep", "help", {11, 12}},   // e lands left of l: one transposition
      {"e", "bench", {11, 15}},
      {"e", "help", {3, 4}},
      {"--help", "help", {8, 9}},
      {"version", "help", {13, 28}},  // (1/7 + 1/4 + 1) / 3
      // Only 'c' lands left of its predecessor: one transposition, where
      // counting out-of-order pairs would give one and a half.
      {"cabdef", "abcdef", {17, 18}},
      // Matches are searched only within the window, floor(6/2) - 1 = 2.
      {"abcxyz", "xyzabc", {0, 1}},
      // Characters, not bytes: the accented letter counts once.
      {"b\xC3\xA9nch", "bench", {13, 15}},
      {"Help", "help", {5, 6}},
  };
  for (const Case& c : cases) {
    const Similarity s = jaro(c.a, c.b);
    EXPECT_TRUE(same(s, c.score)) << c.a << " / " << c.b << ": " << s.numerator << "/"
                                  << s.denominator;
  }
  // The figures as rounded to four places.
  EXPECT_NEAR(jaro("bnch", "bench").value(), 0.9333, 5e-5);
  EXPECT_NEAR(jaro("hlep", "help").value(), 0.9167, 5e-5);
  EXPECT_NEAR(jaro("e", "bench").value(), 0.7333, 5e-5);
  EXPECT_NEAR(jaro("--help", "help").value(), 0.8889, 5e-5);
  EXPECT_NEAR(jaro("version", "help").value(), 0.4643, 5e-5);
}

TEST(jaro, fractions_compare_exactly) {
  constexpr std::uint64_t big = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t p, q, r, s;
    bool less;
  };
  const Case cases[] = {
      {7, 10, 7, 10, false},
      {7, 10, 14, 20, false},
      {14, 20, 7, 10, false},
      {0, 1, 0, 7, false},
      {0, 1, 1, 7, true},
      {1, 7, 0, 1, false},
      {2, 3, 3, 4, true},
      {3, 4, 2, 3, false},
      {5, 3, 4, 3, false},  // above 1: the whole parts decide
      {4, 3, 5, 3, true},
      {47, 60, 47, 60, false},
      // Cross products of these would overflow 64 bits.
      {big - 1, big, big - 2, big - 1, false},
      {big - 2, big - 1, big - 1, big, true},
      {big, big, 1, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(less(c.p, c.q, c.r, c.s), c.less) << c.p << "/" << c.q << " < " << c.r << "/" << c.s;
  }
}

TEST(suggest, a_score_of_exactly_the_threshold_is_not_above_it) {
  // Each scores 7/10 exactly. In floating point the sums round either way:
  // x87's excess precision put all three above the threshold.
  using Candidates = std::vector<std::string_view>;
  const char* const at_threshold[][2] = {
      {"q", "q123456789"},  // (1 + 1/10 + 1) / 3
      {"bxexnx", "bench"},  // (3/6 + 3/5 + 1) / 3
      {"ebbhc", "bench"},   // (4/5 + 4/5 + 2/4) / 3
  };
  for (const auto& [word, name] : at_threshold) {
    EXPECT_TRUE(same(jaro(word, name), kSimilarityThreshold)) << word << " / " << name;
    EXPECT_TRUE(suggest(word, Candidates{name}).empty()) << word << " / " << name;
  }
  // A hair above: 19/27 and 11/15.
  EXPECT_EQ(suggest("q", Candidates{"q12345678"}), std::vector<std::string>{"q12345678"});
  EXPECT_EQ(suggest("bexnx", Candidates{"bench"}), std::vector<std::string>{"bench"});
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

// A word scores above the threshold only while it has fewer than 10 times
// the candidate's scalar values; one of over 40 times its bytes is never
// scored. At the edge of each: the last length that can be suggested, and the
// first that cannot.
TEST(suggest, a_word_far_longer_than_a_candidate_is_not_suggested) {
  const std::string_view bench[] = {"bench"};
  const std::string_view x[] = {"x"};
  const std::string emoji = "\xF0\x9F\x98\x80";  // 4 bytes
  auto repeated = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
      out += piece;
    return out;
  };
  struct Case {
    std::string word;
    std::span<const std::string_view> candidates;
    bool suggested;
  };
  const Case cases[] = {
      {"bench" + std::string(44, 'z'), bench, true},   // 49 scalar values: 103/147
      {"bench" + std::string(45, 'z'), bench, false},  // 50: 7/10, not above
      {"x" + repeated(emoji, 8), x, true},             // 9 scalar values in 33 bytes
      {"x" + repeated(emoji, 9), x, false},            // 10 in 37 bytes
      {"x" + std::string(40, 'z'), x, false},          // 41 bytes: not scored
      {"bench" + std::string(128 * 1024, 'z'), bench, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!suggest(c.word, c.candidates).empty(), c.suggested) << c.word.size() << " bytes";
  }
}

}  // namespace
}  // namespace quill_rig::cli
