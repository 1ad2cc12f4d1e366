#include "cli/suggest.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace quill_rig::cli {

namespace {

// The Unicode scalar values of a text. Names and typed words are short, so
// they are decoded into inline storage; a longer text spills to the heap.
class Scalars {
 public:
  explicit Scalars(std::string_view text) {
    if (text.size() > kInline) {
      spill_.resize(text.size());
      data_ = spill_.data();
    }
    while (!text.empty()) {
      const utf8::Decoded d = utf8::decode_one(text);
      data_[size_++] = d.scalar;
      text.remove_prefix(d.length);
    }
  }
  Scalars(const Scalars&) = delete;
  Scalars& operator=(const Scalars&) = delete;

  std::size_t size() const { return size_; }
  char32_t operator[](std::size_t i) const { return data_[i]; }

 private:
  static constexpr std::size_t kInline = 64;
  char32_t inline_[kInline];
  std::u32string spill_;
  char32_t* data_ = inline_;
  std::size_t size_ = 0;
};

// Room for `n` values, each zero at first: inline for as many as names,
// typed words and candidate lists have, on the heap beyond that.
template <typename T, std::size_t kInline>
class SmallArray {
 public:
  explicit SmallArray(std::size_t n) {
    if (n > kInline) {
      spill_ = std::make_unique<T[]>(n);
      data_ = spill_.get();
    }
  }
  SmallArray(const SmallArray&) = delete;
  SmallArray& operator=(const SmallArray&) = delete;

  T& operator[](std::size_t i) { return data_[i]; }

 private:
  T inline_[kInline] = {};
  std::unique_ptr<T[]> spill_;
  T* data_ = inline_;
};

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The Jaro similarity of two sequences of scalar values.
template <typename Text>
double jaro_of(const Text& a, const Text& b) {
  const std::size_t la = a.size();
  const std::size_t lb = b.size();
  if (la == 0 && lb == 0) return 1.0;
  if (la == 0 || lb == 0) return 0.0;
  if (la == 1 && lb == 1) return a[0] == b[0] ? 1.0 : 0.0;

  const std::size_t window = std::max(la, lb) / 2 - 1;
  SmallArray<bool, 64> taken(lb);  // the positions of b matched already
  double matches = 0;
  double transpositions = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < la; ++i) {
    const std::size_t lo = i > window ? i - window : 0;
    if (lo >= lb) break;  // the window has left b behind, for good
    const std::size_t hi = std::min(lb - 1, i + window);
    for (std::size_t j = lo; j <= hi; ++j) {
      if (taken[j] || a[i] != b[j]) continue;
      taken[j] = true;
      matches += 1;
      if (j < last) transpositions += 1;
      last = j;
      break;
    }
  }
  if (matches == 0) return 0.0;
  // The sum times the nearest double to one third, not divided by 3: the two
  // differ in the last bit, which decides scores next to the threshold.
  return ((matches / static_cast<double>(la) + matches / static_cast<double>(lb)) +
          (matches - transpositions) / matches) *
         0.3333333333333333;
}

}  // namespace

double jaro(std::string_view a_bytes, std::string_view b_bytes) {
  // ASCII text is its own sequence of scalar values, with nothing to decode.
  if (is_ascii(a_bytes) && is_ascii(b_bytes)) return jaro_of(a_bytes, b_bytes);
  return jaro_of(Scalars(a_bytes), Scalars(b_bytes));
}

std::vector<std::string_view> suggest(std::string_view word,
                                      std::span<const std::string_view> candidates) {
  // The names found so far, ascending by score, and their scores in step.
  std::vector<std::string_view> names;
  SmallArray<double, 16> scores(candidates.size());
  for (std::string_view candidate : candidates) {
    const double score = jaro(word, candidate);
    if (score <= 0.7) continue;
    if (names.empty()) names.reserve(candidates.size());  // one allocation, and none for no match
    // After every earlier name of the same score, so equal scores keep the
    // candidates' order. Candidates are few, so inserting beats a sort.
    std::size_t at = names.size();
    for (; at > 0 && scores[at - 1] > score; --at)
      scores[at] = scores[at - 1];
    scores[at] = score;
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), candidate);
  }
  return names;
}

}  // namespace quill_rig::cli
