// Suggestions for mistyped words: which known names a word resembles.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill_rig::cli {

// A candidate is suggested when its Jaro similarity to the word is above this.
inline constexpr double kSimilarityThreshold = 0.7;

// The Jaro similarity of `a` and `b`, from 0.0 to 1.0, over Unicode scalar
// values; both must be valid UTF-8. A transposition is counted each time a
// match lands left of the previous match.
//   jaro("bnch", "bench") == 0.9333...    jaro("hlep", "help") == 0.9166...
double jaro(std::string_view a, std::string_view b);

// The candidates that score above kSimilarityThreshold against `word`, least
// similar first; equal scores keep the candidates' order. The best suggestion
// is the last.
std::vector<std::string> suggest(std::string_view word,
                                 std::span<const std::string_view> candidates);

}  // namespace quill_rig::cli
