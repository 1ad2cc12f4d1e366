#include "term/strip.h"

namespace quill_rig::term {

// Placeholder: removes SGR sequences only.
void StripFilter::write(std::string_view in, std::string& out) {
  for (char c : in) {
    if (state_ == 0) {
      if (c == '\x1b') {
        state_ = 1;
      } else {
        out.push_back(c);
      }
    } else if (state_ == 1) {
      state_ = c == '[' ? 2 : 0;
    } else if (c >= 0x40 && c <= 0x7e) {
      state_ = 0;
    }
  }
}

std::string strip(std::string_view text) {
  std::string out;
  StripFilter filter;
  filter.write(text, out);
  return out;
}

}  // namespace quill_rig::term
