#include "term/style.h"

namespace quill_rig::term {

StyledText& StyledText::trim() {
  constexpr std::string_view kWhitespace = " \t\n\v\f\r";
  const std::size_t end = bytes_.find_last_not_of(kWhitespace);
  if (end == std::string::npos) {
    bytes_.clear();
    return *this;
  }
  bytes_.erase(end + 1);
  bytes_.erase(0, bytes_.find_first_not_of(kWhitespace));
  return *this;
}

}  // namespace quill_rig::term
