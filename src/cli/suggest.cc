#include "cli/suggest.h"

#include <algorithm>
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

// Which positions of the candidate are matched already; inline for short ones.
class TakenSet {
 public:
  explicit TakenSet(std::size_t n) {
    if (n > sizeof inline_) {
      spill_ = std::make_unique<bool[]>(n);
      data_ = spill_.get();
    }
  }
  bool operator[](std::size_t i) const { return data_[i]; }
  void take(std::size_t i) { data_[i] = true; }

 private:
  bool inline_[64] = {};
  std::unique_ptr<bool[]> spill_;
  bool* data_ = inline_;
};

}  // namespace

double jaro(std::string_view a_bytes, std::string_view b_bytes) {
  const Scalars a(a_bytes);
  const Scalars b(b_bytes);
  const std::size_t la = a.size();
  const std::size_t lb = b.size();
  if (la == 0 && lb == 0) return 1.0;
  if (la == 0 || lb == 0) return 0.0;
  if (la == 1 && lb == 1) return a[0] == b[0] ? 1.0 : 0.0;

  const std::size_t window = std::max(la, lb) / 2 - 1;
  TakenSet taken(lb);
  double matches = 0;
  double transpositions = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < la; ++i) {
    const std::size_t lo = i > window ? i - window : 0;
    const std::size_t hi = std::min(lb - 1, i + window);
    for (std::size_t j = lo; j <= hi; ++j) {
      if (taken[j] || a[i] != b[j]) continue;
      taken.take(j);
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

std::vector<std::string_view> suggest(std::string_view word,
                                      std::span<const std::string_view> candidates) {
  struct Scored {
    double score;
    std::string_view name;
  };
  std::vector<Scored> found;
  for (std::string_view candidate : candidates) {
    const double score = jaro(word, candidate);
    if (score <= 0.7) continue;
    // Ascending and stable: after every earlier candidate of the same score.
    // Candidates are few, so inserting beats a sort and its buffer.
    const auto at = std::upper_bound(found.begin(), found.end(), score,
                                     [](double v, const Scored& x) { return v < x.score; });
    found.insert(at, {score, candidate});
  }
  std::vector<std::string_view> names;
  names.reserve(found.size());
  for (const Scored& s : found)
    names.push_back(s.name);
  return names;
}

}  // namespace quill_rig::cli
