#include "term/style.h"

namespace quill_rig::term {

std::string_view start_sequence(Style style) {
  switch (style) {
    case Style::heading:
    case Style::usage_heading:
      return "\x1b[1m\x1b[4m";
    case Style::error:
      return "\x1b[1m\x1b[31m";
    case Style::literal:
      return "\x1b[1m";
    case Style::placeholder:
      return "";
    case Style::valid:
      return "\x1b[32m";
    case Style::invalid:
      return "\x1b[33m";
  }
  return "";
}

std::string_view reset_sequence(Style style) {
  return style == Style::placeholder ? std::string_view() : std::string_view("\x1b[0m");
}

StyledText& StyledText::push(Style style, std::string_view text) {
  bytes_.append(start_sequence(style));
  bytes_.append(text);
  bytes_.append(reset_sequence(style));
  return *this;
}

StyledText& StyledText::trim() {
  const auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t end = bytes_.size();
  while (end > 0 && is_space(bytes_[end - 1]))
    --end;
  std::size_t begin = 0;
  while (begin < end && is_space(bytes_[begin]))
    ++begin;
  bytes_.erase(end).erase(0, begin);
  return *this;
}

}  // namespace quill_rig::term
