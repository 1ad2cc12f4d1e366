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
#include <string_view>

#include "base/byte_buffer.h"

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
    if (!text.empty()) bytes_.put(text);
    return *this;
  }
  // Appends `text` as one span of `style`: start, text, reset. The reset is
  // written even when `text` is empty.
  StyledText& push(Style style, std::string_view text) {
    const std::string_view start = start_sequence(style);
    const std::string_view reset = reset_sequence(style);
    char* p = bytes_.room(start.size() + text.size() + reset.size());
    p = copy_in(p, start);
    p = copy_in(p, text);
    bytes_.advance(copy_in(p, reset));
    return *this;
  }
  // Appends `other`, which may be this text.
  StyledText& push(const StyledText& other) {
    const std::size_t n = other.bytes_.size();
    char* p = bytes_.room(n);
    // Taken after making room: `other` may be this text.
    bytes_.advance(copy_in(p, other.ansi()));
    return *this;
  }
  // Appends `n` spaces.
  StyledText& push_spaces(std::size_t n) {
    char* p = bytes_.room(n);
    std::memset(p, ' ', n);
    bytes_.advance(p + n);
    return *this;
  }

  // Makes the capacity at least `n` bytes, so that a text of up to that size
  // never grows as it is written.
  void reserve(std::size_t n) { bytes_.reserve(n); }
  // Removes leading and trailing whitespace, in place. A style sequence at
  // either end is not whitespace and stays.
  StyledText& trim();
  bool empty() const { return bytes_.empty(); }

  // The text with every span's escape sequences in place, valid until the
  // text next changes.
  std::string_view ansi() const { return bytes_.view(); }

 private:
  static char* copy_in(char* p, std::string_view part) {
    if (part.empty()) return p;  // no copy from a null pointer
    std::memcpy(p, part.data(), part.size());
    return p + part.size();
  }

  // Not a std::string: a message is built of many short pieces, and each
  // append there is a call where this is a room check and a copy, which
  // keeps the error paths inside their start-up budget (bench/run.sh).
  ByteBuffer bytes_;
};

}  // namespace quill_rig::term
