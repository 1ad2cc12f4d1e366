#include "base/utf8.h"

namespace quill_rig::utf8 {

namespace {
bool in(unsigned char b, unsigned char lo, unsigned char hi) {
  return b >= lo && b <= hi;
}
}  // namespace

Decoded decode_multibyte(std::string_view bytes) {
  const auto b0 = static_cast<unsigned char>(bytes[0]);

  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  char32_t scalar;
  if (in(b0, 0xC2, 0xDF)) {
    need = 2;
    scalar = b0 & 0x1F;
  } else if (in(b0, 0xE0, 0xEF)) {
    need = 3;
    scalar = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (in(b0, 0xF0, 0xF4)) {
    need = 4;
    scalar = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {0xFFFD, 1, false};
  }

  for (std::size_t i = 1; i < need; ++i) {
    if (i >= bytes.size()) return {0xFFFD, i, false};
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (i == 1 ? !in(b, lo, hi) : !in(b, 0x80, 0xBF)) return {0xFFFD, i, false};
    scalar = (scalar << 6) | (b & 0x3F);
  }
  return {scalar, need, true};
}

bool is_valid(std::string_view bytes) {
  while (!bytes.empty()) {
    if (static_cast<unsigned char>(bytes[0]) < 0x80) {
      bytes.remove_prefix(1);
      continue;
    }
    Decoded d = decode_one(bytes);
    if (!d.valid) return false;
    bytes.remove_prefix(d.length);
  }
  return true;
}

void append_lossy(std::string& out, std::string_view bytes) {
  while (!bytes.empty()) {
    // ASCII passes in runs.
    std::size_t ascii = 0;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
      ++ascii;
    out.append(bytes.substr(0, ascii));
    bytes.remove_prefix(ascii);
    if (bytes.empty()) break;
    Decoded d = decode_one(bytes);
    if (d.valid) {
      out.append(bytes.substr(0, d.length));
    } else {
      out.append(kReplacement);
    }
    bytes.remove_prefix(d.length);
  }
}

std::string to_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_lossy(out, bytes);
  return out;
}

}  // namespace quill_rig::utf8
