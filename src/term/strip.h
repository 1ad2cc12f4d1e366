// The strip filter: removes escape sequences and control characters from a
// byte stream, for output that must not be coloured.
//
// It runs the escape-sequence parser of the DEC VT500-series terminals over
// UTF-8 text and forwards only printable characters (not DEL), complete
// multi-byte characters, and tab, line feed, form feed and carriage return.
// Everything else goes: each escape or control sequence whole (including its
// parameters, and the body of a string sequence up to its terminator), and
// every other control character. What it forwards is always valid UTF-8.
//
//   StripFilter filter;
//   std::string plain;
//   filter.write("\x1b[1merror:\x1b", plain);
//   filter.write("[0m bad", plain);  // plain == "error: bad"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quill_rig::term {

// Keeps its state from one `write` to the next, so a sequence or a UTF-8
// character split across writes is still handled whole. A sequence or
// character left unfinished at the end of the text is dropped.
class StripFilter {
 public:
  // Appends to `out` what of `in` passes the filter. Allocates nothing but
  // what appending to `out` takes.
  void write(std::string_view in, std::string& out);

  // The states of the parser, named as in the VT500 parser; strip.cc holds
  // what each byte does in each of them.
  enum class State : std::uint8_t {
    ground,
    escape,
    escape_intermediate,
    csi_entry,
    csi_param,
    csi_intermediate,
    csi_ignore,
    dcs_entry,
    dcs_param,
    dcs_intermediate,
    dcs_passthrough,
    dcs_ignore,
    osc_string,
    sos_pm_apc_string,
  };

 private:
  // What the decoder makes of a byte: the parser's next state, and how many
  // bytes of `utf8_` pass (none, or the whole character just completed).
  struct Decoded {
    State next;
    std::uint8_t forward;
  };
  // Feeds the UTF-8 decoder a byte from 0x80 up, or one that continues the
  // character under way, and the parser what that completes.
  Decoded decode(State state, unsigned char byte);

  State state_ = State::ground;
  // The UTF-8 character being decoded: the bytes so far, how many it needs
  // (0 when none is under way), and the range allowed for the next byte.
  unsigned char utf8_[4] = {};
  std::uint8_t utf8_length_ = 0;
  std::uint8_t utf8_need_ = 0;
  unsigned char next_lo_ = 0x80;
  unsigned char next_hi_ = 0xBF;
};

// `text` with every escape sequence and control character removed.
std::string strip(std::string_view text);

}  // namespace quill_rig::term
