// Styled text: text whose spans carry a style role.
//
// The command-line surface builds its help texts and error messages as
// `StyledText`; `report_and_exit` turns them into bytes. A styled text keeps
// its spans already encoded with their escape sequences, so that writing it
// with colour costs nothing and writing it without colour is one pass of the
// strip filter (which also removes escape sequences echoed from arguments).
//
//   StyledText t;
//   t.push(Style::error, "error:");
//   t.push(" unrecognized subcommand");
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quill_rig::term {

enum class Style : std::uint8_t {
  heading,        // section headings of help output: bold, underline
  error,          // the "error:" label: bold, red
  usage_heading,  // the "Usage:" label: bold, underline
  literal,        // what the user types: bold
  placeholder,    // value placeholders: no attributes
  valid,          // tips, suggestions: green
  invalid,        // offending input quoted back: yellow
};

// The sequence that opens a span of `style`; empty for a style without attributes.
constexpr std::string_view start_sequence(Style style) {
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

// "\e[0m" for every style with an attribute, empty for one without.
constexpr std::string_view reset_sequence(Style style) {
  return style == Style::placeholder ? std::string_view() : std::string_view("\x1b[0m");
}

class StyledText {
 public:
  // Appends plain text.
  StyledText& push(std::string_view text) {
    room_for(text.size());
    copy_in(text);
    return *this;
  }
  // Appends `text` as one span of `style`: start, text, reset. The reset is
  // written even when `text` is empty.
  StyledText& push(Style style, std::string_view text) {
    const std::string_view start = start_sequence(style);
    const std::string_view reset = reset_sequence(style);
    room_for(start.size() + text.size() + reset.size());
    copy_in(start);
    copy_in(text);
    copy_in(reset);
    return *this;
  }
  // Appends `other`, which may be this text.
  StyledText& push(const StyledText& other) {
    room_for(other.size_);
    copy_in(other.ansi());  // taken after making room: `other` may be this text
    return *this;
  }
  // Appends `n` spaces.
  StyledText& push_spaces(std::size_t n) {
    room_for(n);
    std::memset(bytes_.data() + size_, ' ', n);
    size_ += n;
    return *this;
  }

  // Makes room for `n` bytes in all.
  void reserve(std::size_t n) {
    if (n > bytes_.size()) bytes_.resize(n);
  }
  // Removes leading and trailing whitespace, in place. A style sequence at
  // either end is not whitespace and stays.
  StyledText& trim();
  bool empty() const { return size_ == 0; }

  // The text with every span's escape sequences in place, valid until the
  // text next changes.
  std::string_view ansi() const { return {bytes_.data(), size_}; }

 private:
  // The string is sized ahead and the text fills its front, so a piece costs
  // a room check and a bare copy rather than a call of std::string::append.
  void room_for(std::size_t n) {
    if (n > bytes_.size() - size_) bytes_.resize(std::max(size_ + n, 2 * bytes_.size()));
  }
  void copy_in(std::string_view part) {
    if (part.empty()) return;  // no copy from a null pointer
    std::memcpy(bytes_.data() + size_, part.data(), part.size());
    size_ += part.size();
  }

  std::string bytes_;
  std::size_t size_ = 0;  // of the text, at the front of `bytes_`
};

}  // namespace quill_rig::term
