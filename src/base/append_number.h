// Numbers as the reports and traces write them: plain digits, no locale.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace quill_rig {

// Appends `n` in `base` (from 2 to 36), lower-case digits, no prefix.
inline void append_number(std::string& out, std::uint64_t n, int base = 10) {
  char digits[64];
  const auto end = std::to_chars(digits, digits + sizeof digits, n, base).ptr;
  out.append(digits, end);
}

}  // namespace quill_rig
