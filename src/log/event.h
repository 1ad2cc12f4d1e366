// Events: what an emitting statement hands to the event log sink.
//
// An event has a static part, `EventMetadata`, fixed per emitting statement,
// and one `FieldValue` per field name. `QUILL_RIG_EVENT` (sink.h) builds both
// and hands them to the sink.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "log/level.h"

namespace quill_rig::log {

struct EventMetadata {
  std::string_view name;    // shown only when the event cannot be formatted
  std::string_view target;  // the emitting module
  LogLevel level;
  std::string_view module;  // never printed: there so that events can be selected by module
  std::string_view file;    // relative to the project root; empty: none
  std::uint32_t line;       // 0: no line number
  std::span<const std::string_view> field_names;
};

class FieldValue {
 public:
  enum class Kind : std::uint8_t {
    none,
    preformatted,
    string,
    signed_int,
    unsigned_int,
    real,
    truth,
    debug
  };
  // Appends a debug rendering of `object` to `out`; false when rendering fails.
  using DebugFn = bool (*)(const void* object, std::string& out);

  constexpr FieldValue() : kind_(Kind::none) {}
  static constexpr FieldValue preformatted(std::string_view text) {
    FieldValue v(Kind::preformatted);
    v.text_ = text;
    return v;
  }
  static constexpr FieldValue string(std::string_view text) {
    FieldValue v(Kind::string);
    v.text_ = text;
    return v;
  }
  static constexpr FieldValue signed_int(std::int64_t n) {
    FieldValue v(Kind::signed_int);
    v.i_ = n;
    return v;
  }
  static constexpr FieldValue unsigned_int(std::uint64_t n) {
    FieldValue v(Kind::unsigned_int);
    v.u_ = n;
    return v;
  }
  static constexpr FieldValue real(double d) {
    FieldValue v(Kind::real);
    v.d_ = d;
    return v;
  }
  static constexpr FieldValue truth(bool b) {
    FieldValue v(Kind::truth);
    v.b_ = b;
    return v;
  }
  static FieldValue debug(const void* object, DebugFn render) {
    FieldValue v(Kind::debug);
    v.object_ = object;
    v.render_ = render;
    return v;
  }

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  std::int64_t signed_value() const { return i_; }
  std::uint64_t unsigned_value() const { return u_; }
  double real_value() const { return d_; }
  bool truth_value() const { return b_; }
  bool render_debug(std::string& out) const { return render_(object_, out); }

 private:
  explicit constexpr FieldValue(Kind k) : kind_(k) {}
  Kind kind_;
  std::string_view text_;
  union {
    std::int64_t i_ = 0;
    std::uint64_t u_;
    double d_;
    bool b_;
    const void* object_;
  };
  DebugFn render_ = nullptr;
};

struct LogEvent {
  const EventMetadata& metadata;
  std::span<const FieldValue> values;  // one per field name; none may be missing
};

}  // namespace quill_rig::log
