// Suggestions for mistyped words: which known names a word resembles.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill_rig::cli {

// A Jaro similarity as the exact fraction it is, numerator over denominator,
// from 0/1 to 1/1. Scores are compared as fractions: in floating point the
// threshold's verdict and the order of equal scores would depend on the
// floating-point unit (x87 computes with excess precision).
struct Similarity {
  std::uint64_t numerator = 0;
  std::uint64_t denominator = 1;

  double value() const { return static_cast<double>(numerator) / static_cast<double>(denominator); }
};

// Whether p/q < r/s exactly, for q and s above 0, with no product that could
// overflow.
bool less_by_remainders(std::uint64_t p, std::uint64_t q, std::uint64_t r, std::uint64_t s);
inline bool less(std::uint64_t p, std::uint64_t q, std::uint64_t r, std::uint64_t s) {
  // Terms below 2^32 multiply within 64 bits, as a command's names and words give.
  if (((p | q | r | s) >> 32) == 0) return p * s < r * q;
  return less_by_remainders(p, q, r, s);
}
inline bool operator<(const Similarity& a, const Similarity& b) {
  return less(a.numerator, a.denominator, b.numerator, b.denominator);
}

// A candidate is suggested when its similarity to the word is above 7/10.
inline constexpr Similarity kSimilarityThreshold{7, 10};

// The Jaro similarity of `a` and `b` over Unicode scalar values; an
// ill-formed sequence counts as the U+FFFD that shows it (utf8.h), so raw
// bytes score as their lossy conversion does. A transposition is counted each time a match lands
// left of the previous match. With m matches, t transpositions and the lengths la and lb, it is
// (m/la + m/lb + (m - t)/m) / 3, kept as (m*m*(la + lb) + (m - t)*la*lb) / (3*la*lb*m): exact while
// 3*la*lb*m fits 64 bits, as for any two texts of up to 2^20 scalar values.
//   jaro("bnch", "bench") == 14/15    jaro("hlep", "help") == 11/12
Similarity jaro(std::string_view a, std::string_view b);

// The candidates that score above kSimilarityThreshold against `word`, least
// similar first; equal scores keep the candidates' order. The best suggestion
// is the last.
std::vector<std::string> suggest(std::string_view word,
                                 std::span<const std::string_view> candidates);

}  // namespace quill_rig::cli
