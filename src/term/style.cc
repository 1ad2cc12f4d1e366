/*
 * Trims styled text by narrowing its buffer to the outermost non-whitespace bytes.
 */
#include "term/style.h"

namespace quill_rig::term {

StyledText& StyledText::trim() {
  constexpr std::string_view kWhitespace = " \t\n\v\f\r";
  const std::string_view text = ansi();
  const std::size_t end = text.find_last_not_of(kWhitespace);
  if (end == std::string_view::npos) {
    bytes_.clear();
    return *this;
  }
  // Cannot fail here; "  a\n" gives begin 2, end 2, length 1.
  const std::size_t begin = text.find_first_not_of(kWhitespace);
  bytes_.keep(begin, end + 1 - begin);
  return *this;
}

}  // namespace quill_rig::term
