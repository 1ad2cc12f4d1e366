#include "term/strip.h"

#include <array>
#include <cstddef>

#include "base/utf8.h"

// How bytes are read.
//
// UTF-8 is decoded before the parser sees anything, in every state, so that a
// continuation byte in 0x80-0x9F inside a multi-byte character (the second
// byte of "€" is 0x82) is never mistaken for a C1 control, not even inside a
// string sequence such as a window title. The parser then sees three kinds of
// input:
//
// - ASCII bytes, which drive the state machine as in the VT500 parser.
// - C1 controls: a byte 0x80-0x9F that does not continue a well-formed
//   character, and equally the two-byte encodings of U+0080-U+009F (a UTF-8
//   terminal acts on those, so they must not pass). Both are the 8-bit forms
//   of ESC-letter sequences: CSI, DCS, OSC, SOS, PM, APC and ST open or close
//   a sequence, the rest are controls that are executed, and so removed.
// - Characters from U+00A0 up, and ill-formed bytes (maximal ill-formed
//   subsequences, as a UTF-8 decoder counts them). In ground a character is
//   forwarded whole and an ill-formed byte is dropped, so the output stays
//   valid UTF-8. Inside a string sequence both belong to the body. In the
//   header of a device control string a character acts as its final byte
//   would, so the body after it stays hidden. Inside an escape or control
//   sequence, which never contains them, either one ends the malformed
//   sequence: the parser returns to ground and treats it there, so text after
//   a broken sequence is not swallowed.
//
// A string sequence ends at ST (ESC \ or 0x9C); an OSC also ends at BEL, as
// terminals accept that too. CAN and SUB abort any sequence.

namespace quill_rig::term {

namespace {

using State = StripFilter::State;

constexpr bool in(unsigned char b, unsigned char lo, unsigned char hi) {
  return b >= lo && b <= hi;
}

// The controls a terminal "executes" in place, without leaving the sequence
// it is in: C0 except CAN, SUB and ESC, which act from any state.
constexpr bool is_executed(unsigned char b) {
  return b <= 0x17 || b == 0x19 || in(b, 0x1C, 0x1F);
}

constexpr bool is_printable(unsigned char b) {
  return in(b, 0x20, 0x7E);
}

// The controls that pass the filter.
constexpr bool is_kept_control(unsigned char b) {
  return b == '\t' || b == '\n' || b == '\f' || b == '\r';
}

// What passes through ground as it is.
constexpr bool passes_ground(unsigned char b) {
  return is_printable(b) || is_kept_control(b);
}

// A step of the parser: the state it moves to, and whether the input passes.
struct Transition {
  State next;
  bool forward;
};

constexpr Transition on_ascii(State state, unsigned char b) {
  if (b == 0x18 || b == 0x1A) return {State::ground, false};
  if (b == 0x1B) return {State::escape, false};

  switch (state) {
    case State::ground:
      return {state, passes_ground(b)};

    case State::escape:
      if (is_executed(b)) return {state, is_kept_control(b)};
      if (in(b, 0x20, 0x2F)) return {State::escape_intermediate, false};
      if (b == '[') return {State::csi_entry, false};
      if (b == ']') return {State::osc_string, false};
      if (b == 'P') return {State::dcs_entry, false};
      if (b == 'X' || b == '^' || b == '_') return {State::sos_pm_apc_string, false};
      if (b == 0x7F) return {state, false};
      return {State::ground, false};  // the final byte of a two-byte sequence

    case State::escape_intermediate:
      if (is_executed(b)) return {state, is_kept_control(b)};
      if (in(b, 0x30, 0x7E)) return {State::ground, false};
      return {state, false};

    case State::csi_entry:
    case State::csi_param:
    case State::csi_intermediate:
    case State::csi_ignore:
      if (is_executed(b)) return {state, is_kept_control(b)};
      if (in(b, 0x40, 0x7E)) return {State::ground, false};
      if (b == 0x7F || state == State::csi_ignore) return {state, false};
      if (in(b, 0x20, 0x2F)) return {State::csi_intermediate, false};
      // a parameter byte after an intermediate
      if (state == State::csi_intermediate) return {State::csi_ignore, false};
      if (in(b, 0x30, 0x39) || b == ';' || (state == State::csi_entry && in(b, 0x3C, 0x3F))) {
        return {State::csi_param, false};
      }
      return {State::csi_ignore, false};  // ':' anywhere, or a private marker after parameters

    case State::dcs_entry:
    case State::dcs_param:
    case State::dcs_intermediate:
      // C0 controls are ignored in a device control string's header
      if (b < 0x20 || b == 0x7F) return {state, false};
      if (in(b, 0x40, 0x7E)) return {State::dcs_passthrough, false};
      if (in(b, 0x20, 0x2F)) return {State::dcs_intermediate, false};
      if (state == State::dcs_intermediate) return {State::dcs_ignore, false};
      if (in(b, 0x30, 0x39) || b == ';' || (state == State::dcs_entry && in(b, 0x3C, 0x3F))) {
        return {State::dcs_param, false};
      }
      return {State::dcs_ignore, false};

    case State::osc_string:
      return {b == 0x07 ? State::ground : state, false};

    case State::dcs_passthrough:
    case State::dcs_ignore:
    case State::sos_pm_apc_string:
      return {state, false};
  }
  return {state, false};
}

// on_ascii for every state and byte, worked out when the program is built: a
// lookup in place of the chain of tests for each byte of an escape sequence.
constexpr std::size_t kStates = static_cast<std::size_t>(State::sos_pm_apc_string) + 1;
constexpr auto kAsciiSteps = [] {
  std::array<std::array<Transition, 0x80>, kStates> table{};
  for (std::size_t state = 0; state < kStates; ++state) {
    for (unsigned b = 0; b < 0x80; ++b)
      table[state][b] = on_ascii(static_cast<State>(state), static_cast<unsigned char>(b));
  }
  return table;
}();

// A control sequence of parameters and a final byte, the form every style
// sequence takes ("\x1b[1;31m"), read whole from `text[at]`, just after its
// ESC: where it ends, or 0 when the text does not go on so. Such a sequence
// leaves the parser in ground with nothing forwarded, whatever state the ESC
// found it in. Taken whole, it skips a table step for each of its bytes. Any
// other sequence, or one cut short by the end of a write, goes through the
// steps.
std::size_t style_sequence_end(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '[') return 0;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (in(b, 0x40, 0x7E)) return i + 1;
    if (!in(b, '0', '9') && b != ';') return 0;
  }
  return 0;
}

State on_c1(unsigned char code) {
  switch (code) {
    case 0x90:
      return State::dcs_entry;
    case 0x9B:
      return State::csi_entry;
    case 0x9D:
      return State::osc_string;
    case 0x98:
    case 0x9E:
    case 0x9F:
      return State::sos_pm_apc_string;
    default:
      return State::ground;  // ST, or a control that is executed
  }
}

// Inside the body of a string sequence, characters and ill-formed bytes
// belong to the body and are dropped with it.
bool in_string_body(State state) {
  return state == State::dcs_passthrough || state == State::dcs_ignore ||
         state == State::osc_string || state == State::sos_pm_apc_string;
}

bool in_dcs_header(State state) {
  return state == State::dcs_entry || state == State::dcs_param || state == State::dcs_intermediate;
}

Transition on_character(State state) {
  if (in_string_body(state)) return {state, false};
  if (in_dcs_header(state)) return {State::dcs_passthrough, false};  // as the final byte would
  return {State::ground, true};
}

State on_ill_formed(State state) {
  return in_string_body(state) ? state : State::ground;
}

}  // namespace

void StripFilter::write(std::string_view text, std::string& text_out) {
  // Nothing comes out that did not go in, but for the bytes of a character
  // begun in an earlier write (at most three): room is made once and written
  // through a cursor, which stays that close behind the input. The cursor and
  // the state live in locals, which the byte stores cannot be taken to change.
  const std::size_t start = text_out.size();
  text_out.resize(start + text.size() + sizeof utf8_);
  char* const begin = text_out.data();
  char* out = begin + start;
  State state = state_;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i++]);
    if (utf8_need_ != 0 && !in(b, next_lo_, next_hi_)) {
      // The character is cut short; what came of it is one ill-formed
      // subsequence, and this byte starts afresh.
      utf8_need_ = 0;
      state = on_ill_formed(state);
    }
    if (utf8_need_ != 0 || b >= 0x80) {
      const Decoded d = decode(state, b);
      state = d.next;
      for (std::uint8_t k = 0; k < d.forward; ++k)
        *out++ = static_cast<char>(utf8_[k]);
      continue;
    }
    const std::size_t end = b == 0x1B ? style_sequence_end(text, i) : 0;
    if (end != 0) {
      i = end;
      state = State::ground;
    } else {
      const Transition t = kAsciiSteps[static_cast<std::size_t>(state)][b];
      state = t.next;
      if (t.forward) *out++ = static_cast<char>(b);
    }
    // In ground, plain text is copied as it comes.
    if (state == State::ground) {
      while (i < text.size() && passes_ground(static_cast<unsigned char>(text[i])))
        *out++ = text[i++];
    }
  }
  state_ = state;
  text_out.resize(static_cast<std::size_t>(out - begin));
}

StripFilter::Decoded StripFilter::decode(State state, unsigned char b) {
  if (utf8_need_ != 0) {
    utf8_[utf8_length_++] = b;
    next_lo_ = 0x80;
    next_hi_ = 0xBF;
    if (utf8_length_ < utf8_need_) return {state, 0};
    utf8_need_ = 0;
    if (utf8_[0] == 0xC2 && utf8_[1] <= 0x9F) return {on_c1(utf8_[1]), 0};
    const Transition t = on_character(state);
    return {t.next, t.forward ? utf8_length_ : std::uint8_t{0}};
  }
  if (b <= 0x9F) return {on_c1(b), 0};
  const utf8::LeadByte lead = utf8::lead_byte(b);
  // A stray continuation byte, or one that never starts a character.
  if (lead.length == 0) return {on_ill_formed(state), 0};
  utf8_[0] = b;
  utf8_length_ = 1;
  utf8_need_ = lead.length;
  next_lo_ = lead.second_lo;
  next_hi_ = lead.second_hi;
  return {state, 0};
}

std::string strip(std::string_view text) {
  std::string out;
  StripFilter().write(text, out);
  return out;
}

}  // namespace quill_rig::term
