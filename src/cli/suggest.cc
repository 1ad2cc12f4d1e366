#include "cli/suggest.h"

#include <algorithm>
#include <string>

#include "base/utf8.h"

namespace quill_rig::cli {

namespace {

std::u32string scalars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const utf8::Decoded d = utf8::decode_one(text);
    out.push_back(d.scalar);
    text.remove_prefix(d.length);
  }
  return out;
}

}  // namespace

double jaro(std::string_view a_bytes, std::string_view b_bytes) {
  const std::u32string a = scalars(a_bytes);
  const std::u32string b = scalars(b_bytes);
  const std::size_t la = a.size();
  const std::size_t lb = b.size();
  if (la == 0 && lb == 0) return 1.0;
  if (la == 0 || lb == 0) return 0.0;
  if (la == 1 && lb == 1) return a[0] == b[0] ? 1.0 : 0.0;

  const std::size_t window = std::max(la, lb) / 2 - 1;
  std::vector<bool> taken(lb, false);
  double matches = 0;
  double transpositions = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < la; ++i) {
    const std::size_t lo = i > window ? i - window : 0;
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

std::vector<std::string_view> suggest(std::string_view word,
                                      std::span<const std::string_view> candidates) {
  struct Scored {
    double score;
    std::string_view name;
  };
  std::vector<Scored> found;
  for (std::string_view candidate : candidates) {
    const double score = jaro(word, candidate);
    if (score > 0.7) found.push_back({score, candidate});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Scored& x, const Scored& y) { return x.score < y.score; });
  std::vector<std::string_view> names;
  names.reserve(found.size());
  for (const Scored& s : found)
    names.push_back(s.name);
  return names;
}

}  // namespace quill_rig::cli
