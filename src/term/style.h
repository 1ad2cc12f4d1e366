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

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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

// Text pushed as a view must not lie in the styled text it is pushed onto;
// a styled text may be pushed onto itself.
class StyledText {
 public:
  StyledText() = default;
  StyledText(const StyledText& other);
  StyledText& operator=(const StyledText& other);
  StyledText(StyledText&& other) noexcept;
  StyledText& operator=(StyledText&& other) noexcept;
  ~StyledText() = default;

  // Appends plain text.
  StyledText& push(std::string_view text) {
    if (text.size() > capacity_ - size_) grow(text.size());
    copy_in(text);
    return *this;
  }
  // Appends `text` as one span of `style`: start, text, reset. The reset is
  // written even when `text` is empty. Inline, so that for a style known
  // where it is called the sequences are copied as constants.
  StyledText& push(Style style, std::string_view text) {
    const std::string_view start = start_sequence(style);
    const std::string_view reset = reset_sequence(style);
    const std::size_t n = start.size() + text.size() + reset.size();
    if (n > capacity_ - size_) grow(n);
    copy_in(start);
    copy_in(text);
    copy_in(reset);
    return *this;
  }
  // Appends `other`.
  StyledText& push(const StyledText& other);

  // Makes room for `n` bytes in all.
  void reserve(std::size_t n);
  // Removes leading and trailing whitespace, in place. A style sequence at
  // either end is not whitespace and stays.
  StyledText& trim();
  bool empty() const { return size_ == 0; }

  // The text with every span's escape sequences in place, valid until the
  // text next changes.
  std::string_view ansi() const { return {bytes_.get(), size_}; }

 private:
  // Makes room for `more` bytes after the text, at least doubling the room.
  void grow(std::size_t more);
  // Appends `part` into room already there.
  void copy_in(std::string_view part) {
    if (part.empty()) return;  // no copy to or from a null pointer
    std::memcpy(bytes_.get() + size_, part.data(), part.size());
    size_ += part.size();
  }

  // A buffer of its own rather than a std::string: a text is built from many
  // short pieces, and a bare copy into room already there takes a fraction
  // of the instructions of std::string::append, which a help text or error
  // message would otherwise spend on every piece.
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace quill_rig::term
