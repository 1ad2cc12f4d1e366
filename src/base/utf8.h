// UTF-8 checks and conversions for raw argument bytes.
//
// Ill-formed input is converted by "maximal subparts": every maximal
// ill-formed subsequence becomes one U+FFFD REPLACEMENT CHARACTER, so the
// same bytes always show the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quill_rig::utf8 {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One step of decoding: the scalar value at the front of the input and the
// number of bytes it took. An ill-formed subsequence decodes as U+FFFD with
// `valid` false and `length` its size (at least 1).
struct Decoded {
  char32_t scalar;
  std::size_t length;
  bool valid;
};

Decoded decode_multibyte(std::string_view bytes);

// Decodes the first character of `bytes`, which must not be empty.
inline Decoded decode_one(std::string_view bytes) {
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  return b0 < 0x80 ? Decoded{b0, 1, true} : decode_multibyte(bytes);
}

bool is_valid(std::string_view bytes);

// Appends `bytes` to `out`, replacing each maximal ill-formed subsequence.
void append_lossy(std::string& out, std::string_view bytes);
std::string to_lossy(std::string_view bytes);

}  // namespace quill_rig::utf8
