/*
 * Decodes raw bytes one character at a time and builds validation and lossy conversion on that
 * step. Both loops pass over ASCII themselves and hand the rest to decode_one, then advance by the
 * length it returns, which is at least 1 even for ill-formed input, so they cannot stall.
 */
#include "base/utf8.h"

namespace quill_rig::utf8 {

Decoded decode_multibyte(std::string_view bytes) {
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  const LeadByte lead = lead_byte(b0);
  if (lead.length == 0) return {0xFFFD, 1, false};

  // For E2 82 AC the mask is 0x7F >> 3 = 0x0F, leaving 2; the next bytes add six bits each: 0x82,
  // then 0x20AC.
  char32_t scalar = b0 & (0x7F >> lead.length);  // the lead byte's payload
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (i >= bytes.size()) return {0xFFFD, i, false};
    const auto b = static_cast<unsigned char>(bytes[i]);
    const bool fits = i == 1 ? b >= lead.second_lo && b <= lead.second_hi : is_continuation(b);
    // The byte that does not fit is not consumed, so E2 82 followed by 'z' returns length 2 and
    // the z is decoded next.
    if (!fits) return {0xFFFD, i, false};
    scalar = (scalar << 6) | (b & 0x3F);
  }
  return {scalar, lead.length, true};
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
