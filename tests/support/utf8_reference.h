// A plain UTF-8 decoder, written apart from the program's, for the tests and
// the fuzz targets to check the program's output and decoder against.
//
// It follows the table of well-formed byte sequences row by row: at each
// position the longest prefix that matches the start of some row is either a
// whole character or one maximal ill-formed subsequence (at least one byte).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace quill_rig::testing {

struct ReferenceStep {
  std::size_t length;  // bytes taken, at least 1
  bool valid;          // a whole character; otherwise one ill-formed subsequence
  char32_t scalar;     // the character, or U+FFFD
};

// Decodes the front of `bytes`, which must not be empty.
inline ReferenceStep reference_step(std::string_view bytes) {
  struct Row {
    std::size_t length;
    unsigned char lo[4];
    unsigned char hi[4];
  };
  static constexpr Row kRows[] = {
      {1, {0x00}, {0x7F}},
      {2, {0xC2, 0x80}, {0xDF, 0xBF}},
      {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
      {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
      {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
      {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
      {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
      {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
      {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
  };
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  std::size_t longest = 0;
  for (const Row& row : kRows) {
    std::size_t k = 0;
    while (k < row.length && k < bytes.size() &&
           static_cast<unsigned char>(bytes[k]) >= row.lo[k] &&
           static_cast<unsigned char>(bytes[k]) <= row.hi[k]) {
      ++k;
    }
    if (k == row.length) {
      char32_t c = static_cast<unsigned char>(bytes[0]) & kLeadMask[k];
      for (std::size_t i = 1; i < k; ++i)
        c = (c << 6) | (bytes[i] & 0x3F);
      return {k, true, c};
    }
    longest = std::max(longest, k);
  }
  return {std::max<std::size_t>(longest, 1), false, 0xFFFD};
}

inline bool reference_is_valid(std::string_view bytes) {
  while (!bytes.empty()) {
    const ReferenceStep s = reference_step(bytes);
    if (!s.valid) return false;
    bytes.remove_prefix(s.length);
  }
  return true;
}

inline std::string reference_lossy(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const ReferenceStep s = reference_step(bytes);
    out.append(s.valid ? bytes.substr(0, s.length) : std::string_view("\xEF\xBF\xBD"));
    bytes.remove_prefix(s.length);
  }
  return out;
}

// Whether `c` may reach output that is not coloured: anything but a control
// character, DEL and the C1 range, or one of tab, line feed, form feed and
// carriage return.
inline bool allowed_in_plain_output(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\f' || c == '\r') return true;
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

// Valid UTF-8 of allowed characters only: what the strip filter may emit, and
// so all that an uncoloured stream may receive.
inline bool is_plain_text(std::string_view bytes) {
  while (!bytes.empty()) {
    const ReferenceStep s = reference_step(bytes);
    if (!s.valid || !allowed_in_plain_output(s.scalar)) return false;
    bytes.remove_prefix(s.length);
  }
  return true;
}

}  // namespace quill_rig::testing
