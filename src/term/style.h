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

#include <cstdint>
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
std::string_view start_sequence(Style style);
// "\e[0m" for every style with an attribute, empty for one without.
std::string_view reset_sequence(Style style);

class StyledText {
 public:
  StyledText() = default;

  // Appends plain text.
  StyledText& push(std::string_view text) {
    bytes_.append(text);
    return *this;
  }
  // Appends `text` as one span of `style`: start, text, reset. The reset is
  // written even when `text` is empty.
  StyledText& push(Style style, std::string_view text);
  StyledText& push(const StyledText& other) {
    bytes_.append(other.bytes_);
    return *this;
  }

  void reserve(std::size_t n) { bytes_.reserve(n); }
  // Removes leading and trailing whitespace, in place. A style sequence at
  // either end is not whitespace and stays.
  StyledText& trim();
  bool empty() const { return bytes_.empty(); }

  // The text with every span's escape sequences in place.
  const std::string& ansi() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace quill_rig::term
