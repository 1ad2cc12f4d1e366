#include "term/strip.h"

#include <bit>
#include <cstdint>
#include <cstring>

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
//   valid UTF-8. Inside a string sequence both belong to the body. Inside an
//   escape or control sequence, which never contains them, either one ends
//   the malformed sequence: the parser returns to ground and treats it there,
//   so text after a broken sequence is not swallowed.
//
// A string sequence ends at ST (ESC \ or 0x9C); an OSC also ends at BEL, as
// terminals accept that too. CAN and SUB abort any sequence.

namespace quill_rig::term {

namespace {

bool in(unsigned char b, unsigned char lo, unsigned char hi) {
  return b >= lo && b <= hi;
}

// The controls a terminal "executes" in place, without leaving the sequence
// it is in: C0 except CAN, SUB and ESC, which act from any state.
bool is_executed(unsigned char b) {
  return b <= 0x17 || b == 0x19 || in(b, 0x1C, 0x1F);
}

bool is_printable(unsigned char b) {
  return in(b, 0x20, 0x7E);
}

// The controls that pass the filter.
bool is_kept_control(unsigned char b) {
  return b == '\t' || b == '\n' || b == '\f' || b == '\r';
}

// How many of the eight bytes of `w`, in memory order, are printable ASCII
// (0x20-0x7E) before the first that is not. A byte below 0x20 borrows into its
// high bit when 0x20 is subtracted; one from 0x7F up has its high bit set once
// 1 is added, or already had it. A borrow or carry only leaves a byte that is
// not printable, so it can mark later bytes wrongly but never the first one.
std::size_t printable_prefix(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  const std::uint64_t marks = (((w - 0x20 * ones) & ~w) | (w + ones) | w) & highs;
  if (marks == 0) {
    return 8;
  }
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
  }
}

void execute(unsigned char b, char*& out) {
  if (is_kept_control(b)) {
    *out++ = static_cast<char>(b);
  }
}

// The end of the control sequence of parameters and a final byte that starts
// at `p`, such as a style's "\e[1;32m", or null if none starts there.
const unsigned char* control_sequence_end(const unsigned char* p, const unsigned char* end) {
  if (end - p < 3 || p[0] != 0x1B || p[1] != '[') {
    return nullptr;
  }
  p += 2;
  while (p != end && *p >= 0x30 && *p <= 0x3F) {
    ++p;
  }
  return p != end && *p >= 0x40 && *p <= 0x7E ? p + 1 : nullptr;
}

// Copies to `out` what passes from the start of `p` in ground, and returns
// where the state machine must take over (or `end`). Plain text is the
// common case by far, so it is copied a word at a time: a word is stored
// whole before it is checked, the cursor then moves past its printable bytes
// only, and what follows overwrites the rest. The layout controls pass, and
// a whole style sequence goes, without a visit to the state machine, which
// would end in ground just the same.
const unsigned char* copy_plain(const unsigned char* p, const unsigned char* end, char*& out) {
  char* o = out;  // a local cursor: stores through `out` could alias anything
  for (;;) {
    std::size_t n = 8;
    while (n == 8 && end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      std::memcpy(o, &w, 8);
      n = printable_prefix(w);
      p += n;
      o += n;
    }
    if (n == 8) {
      while (p != end && is_printable(*p)) {
        *o++ = static_cast<char>(*p++);
      }
      if (p == end) {
        break;
      }
    }
    if (const unsigned char* after = control_sequence_end(p, end)) {
      p = after;
    } else if (is_kept_control(*p)) {
      *o++ = static_cast<char>(*p++);
    } else {
      break;
    }
  }
  out = o;
  return p;
}

}  // namespace

void StripFilter::write(std::string_view in, std::string& text_out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* const end = p + in.size();
  // Nothing comes out that did not go in, but for the bytes of a character
  // begun in an earlier write (at most three): size the string once and write
  // through a cursor, which stays that close behind the input.
  const std::size_t base = text_out.size();
  text_out.resize(base + in.size() + sizeof utf8_);
  char* out = text_out.data() + base;
  while (p != end) {
    if (state_ == State::ground && utf8_need_ == 0) {
      p = copy_plain(p, end, out);
      if (p == end) {
        break;
      }
    }
    step(*p++, out);
  }
  text_out.resize(static_cast<std::size_t>(out - text_out.data()));
}

void StripFilter::step(unsigned char b, char*& out) {
  if (utf8_need_ != 0) {
    if (in(b, next_lo_, next_hi_)) {
      utf8_[utf8_length_++] = b;
      next_lo_ = 0x80;
      next_hi_ = 0xBF;
      if (utf8_length_ == utf8_need_) {
        utf8_need_ = 0;
        if (utf8_[0] == 0xC2 && utf8_[1] <= 0x9F) {
          on_c1(utf8_[1]);
        } else {
          on_character(out);
        }
      }
      return;
    }
    // The character is cut short; what came of it is one ill-formed
    // subsequence, and this byte starts afresh.
    utf8_need_ = 0;
    on_ill_formed();
  }

  if (b < 0x80) {
    on_ascii(b, out);
  } else if (b <= 0x9F) {
    on_c1(b);
  } else if (in(b, 0xC2, 0xF4)) {
    utf8_[0] = b;
    utf8_length_ = 1;
    utf8_need_ = b <= 0xDF ? 2 : b <= 0xEF ? 3 : 4;
    // Overlong forms, surrogates and values above U+10FFFF are ruled out by
    // the range of the second byte.
    next_lo_ = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    next_hi_ = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
  } else {
    on_ill_formed();  // a stray continuation byte, or one that never starts a character
  }
}

void StripFilter::on_ascii(unsigned char b, char*& out) {
  if (b == 0x18 || b == 0x1A) {
    state_ = State::ground;
    return;
  }
  if (b == 0x1B) {
    state_ = State::escape;
    return;
  }

  switch (state_) {
    case State::ground:
      if (is_printable(b)) {
        *out++ = static_cast<char>(b);
      } else if (is_executed(b)) {
        execute(b, out);
      }
      return;

    case State::escape:
      if (is_executed(b)) {
        execute(b, out);
      } else if (in(b, 0x20, 0x2F)) {
        state_ = State::escape_intermediate;
      } else if (b == '[') {
        state_ = State::csi_entry;
      } else if (b == ']') {
        state_ = State::osc_string;
      } else if (b == 'P') {
        state_ = State::dcs_entry;
      } else if (b == 'X' || b == '^' || b == '_') {
        state_ = State::sos_pm_apc_string;
      } else if (b != 0x7F) {
        state_ = State::ground;  // the final byte of a two-byte sequence
      }
      return;

    case State::escape_intermediate:
      if (is_executed(b)) {
        execute(b, out);
      } else if (in(b, 0x30, 0x7E)) {
        state_ = State::ground;
      }
      return;

    case State::csi_entry:
    case State::csi_param:
    case State::csi_intermediate:
    case State::csi_ignore:
      if (is_executed(b)) {
        execute(b, out);
      } else if (in(b, 0x40, 0x7E)) {
        state_ = State::ground;
      } else if (b == 0x7F || state_ == State::csi_ignore) {
        // ignored
      } else if (in(b, 0x20, 0x2F)) {
        state_ = State::csi_intermediate;
      } else if (state_ == State::csi_intermediate) {
        state_ = State::csi_ignore;  // a parameter byte after an intermediate
      } else if (in(b, 0x30, 0x39) || b == ';' ||
                 (state_ == State::csi_entry && in(b, 0x3C, 0x3F))) {
        state_ = State::csi_param;
      } else {
        state_ = State::csi_ignore;  // ':' anywhere, or a private marker after parameters
      }
      return;

    case State::dcs_entry:
    case State::dcs_param:
    case State::dcs_intermediate:
      if (b < 0x20 || b == 0x7F) {
        // C0 controls are ignored in a device control string's header
      } else if (in(b, 0x40, 0x7E)) {
        state_ = State::dcs_passthrough;
      } else if (in(b, 0x20, 0x2F)) {
        state_ = State::dcs_intermediate;
      } else if (state_ == State::dcs_intermediate) {
        state_ = State::dcs_ignore;
      } else if (in(b, 0x30, 0x39) || b == ';' ||
                 (state_ == State::dcs_entry && in(b, 0x3C, 0x3F))) {
        state_ = State::dcs_param;
      } else {
        state_ = State::dcs_ignore;
      }
      return;

    case State::osc_string:
      if (b == 0x07) {
        state_ = State::ground;
      }
      return;

    case State::dcs_passthrough:
    case State::dcs_ignore:
    case State::sos_pm_apc_string:
      return;
  }
}

void StripFilter::on_c1(unsigned char code) {
  switch (code) {
    case 0x90:
      state_ = State::dcs_entry;
      break;
    case 0x9B:
      state_ = State::csi_entry;
      break;
    case 0x9D:
      state_ = State::osc_string;
      break;
    case 0x98:
    case 0x9E:
    case 0x9F:
      state_ = State::sos_pm_apc_string;
      break;
    default:
      state_ = State::ground;  // ST, or a control that is executed
      break;
  }
}

// Whether the parser is inside the body of a string sequence, where
// characters belong to the body and are dropped with it.
bool StripFilter::in_string_body() const {
  switch (state_) {
    case State::dcs_passthrough:
    case State::dcs_ignore:
    case State::osc_string:
    case State::sos_pm_apc_string:
      return true;
    default:
      return false;
  }
}

void StripFilter::on_character(char*& out) {
  if (in_string_body()) return;
  state_ = State::ground;
  std::memcpy(out, utf8_, utf8_length_);
  out += utf8_length_;
}

void StripFilter::on_ill_formed() {
  if (!in_string_body()) state_ = State::ground;
}

std::string strip(std::string_view text) {
  std::string out;
  StripFilter filter;
  filter.write(text, out);
  return out;
}

}  // namespace quill_rig::term
