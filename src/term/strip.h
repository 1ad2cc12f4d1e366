// The strip filter: removes escape sequences and control characters from a
// byte stream, for output that must not be coloured.
#pragma once

#include <string>
#include <string_view>

namespace quill_rig::term {

// Keeps its state from one `write` to the next, so a sequence split across
// writes is still removed whole.
class StripFilter {
 public:
  // Appends to `out` what of `in` passes the filter.
  void write(std::string_view in, std::string& out);

 private:
  int state_ = 0;
};

// `text` with every escape sequence and control character removed.
std::string strip(std::string_view text);

}  // namespace quill_rig::term
