// UTF-8 checks and conversions for raw argument bytes.
//
// Ill-formed input is converted by "maximal subparts": every maximal
// ill-formed subsequence becomes one U+FFFD REPLACEMENT CHARACTER, so the
// same bytes always show the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quill_rig::utf8 {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// What a byte from 0x80 up says about the character it starts: its length in
// bytes (2 to 4) and the range allowed for its second byte, which rules out
// overlong forms, surrogates and values above U+10FFFF. Every later byte is a
// continuation byte. Length 0: the byte starts no character (a continuation
// byte, 0xC0, 0xC1, or 0xF5 and up).
struct LeadByte {
  std::uint8_t length;
  unsigned char second_lo, second_hi;
};

constexpr LeadByte lead_byte(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b >= 0xE0 && b <= 0xEF) {
    return {3, static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF)};
  }
  if (b >= 0xF0 && b <= 0xF4) {
    return {4, static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF)};
  }
  return {0, 0, 0};
}

constexpr bool is_continuation(unsigned char b) {
  return b >= 0x80 && b <= 0xBF;
}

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
