#include "cli/suggest.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace quill_rig::cli {

namespace {

std::u32string scalars(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    const utf8::Decoded d = utf8::decode_one(text);
    out.push_back(d.scalar);
    text.remove_prefix(d.length);
  }
  return out;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The Jaro similarity of two sequences of scalar values.
template <typename Text>
Similarity jaro_of(const Text& a, const Text& b) {
  const std::uint64_t la = a.size();
  const std::uint64_t lb = b.size();
  if (la == 0 && lb == 0) return {1, 1};
  if (la == 0 || lb == 0) return {0, 1};
  if (la == 1 && lb == 1) return {a[0] == b[0] ? 1u : 0u, 1};

  const std::size_t window = std::max(a.size(), b.size()) / 2 - 1;
  // The positions of b matched already, in a string for its inline room: no
  // allocation for names as short as the program's own.
  std::string taken(b.size(), '\0');
  std::uint64_t matches = 0;
  std::uint64_t transpositions = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t lo = i > window ? i - window : 0;
    if (lo >= b.size()) break;  // the window has left b behind, for good
    const std::size_t hi = std::min(b.size() - 1, i + window);
    for (std::size_t j = lo; j <= hi; ++j) {
      if (taken[j] || a[i] != b[j]) continue;
      taken[j] = 1;
      matches += 1;
      if (j < last) transpositions += 1;
      last = j;
      break;
    }
  }
  if (matches == 0) return {0, 1};
  const std::uint64_t m = matches;
  return {m * m * (la + lb) + (m - transpositions) * la * lb, 3 * la * lb * m};
}

}  // namespace

bool less_by_remainders(std::uint64_t p, std::uint64_t q, std::uint64_t r, std::uint64_t s) {
  // The whole parts decide, or else the remainders do: p/q < r/s with both
  // below 1 exactly when s/r < q/p. Euclid's steps, so it ends.
  for (;;) {
    if (p / q != r / s) return p / q < r / s;
    p %= q;
    r %= s;
    if (r == 0) return false;
    if (p == 0) return true;
    const std::uint64_t next_p = s, next_q = r, next_r = q, next_s = p;
    p = next_p;
    q = next_q;
    r = next_r;
    s = next_s;
  }
}

Similarity jaro(std::string_view a, std::string_view b) {
  // ASCII bytes are their own scalar values: they are compared as they are,
  // with nothing decoded or copied.
  if (is_ascii(a) && is_ascii(b)) return jaro_of(a, b);
  return jaro_of(scalars(a), scalars(b));
}

std::vector<std::string> suggest(std::string_view word,
                                 std::span<const std::string_view> candidates) {
  // The candidate by address, not by value: a smaller entry than the score
  // beside a copy of the view, so the list stays in malloc's quick path.
  std::vector<std::pair<Similarity, const std::string_view*>> scored;
  for (const std::string_view& candidate : candidates) {
    // A word of la scalar values against a candidate of lb matches at most
    // lb of them, so it scores at most (lb/la + 1 + 1)/3, which is above 7/10
    // only while la < 10*lb. A scalar value takes 1 to 4 bytes, so a word of
    // over 40 times the candidate's bytes has over 10 times its scalar values
    // and is passed over unscored, however long it is.
    if (word.size() > 40 * candidate.size()) continue;
    const Similarity score = jaro(word, candidate);
    if (kSimilarityThreshold < score) scored.emplace_back(score, &candidate);
  }
  // One suggestion is in order already: sorting it would allocate the sort's
  // buffer for nothing.
  if (scored.size() > 1) {
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  std::vector<std::string> names;
  names.reserve(scored.size());
  for (const auto& [score, name] : scored)
    names.emplace_back(*name);
  return names;
}

}  // namespace quill_rig::cli
