// A source position captured at a call site.
//
// `std::source_location` is missing from clang with this standard library,
// and g++ has no column builtin, so each compiler gets what it has. The build
// maps the project root away, so `file` reads like "src/main.cc".
#pragma once

#include <cstdint>
#if !defined(__clang__)
#include <source_location>
#endif

namespace quill_rig {

struct SourceLocation {
  const char* file = "";
  std::uint32_t line = 0;
  std::uint32_t column = 0;

#if !defined(__clang__)
  constexpr SourceLocation(const char* f, std::uint32_t l, std::uint32_t c)
      : file(f), line(l), column(c) {}
  constexpr SourceLocation(std::source_location where)  // NOLINT: implicit on purpose
      : file(where.file_name()), line(where.line()), column(where.column()) {}
#endif
};

}  // namespace quill_rig

// The position of the expression where this is written; as a default argument,
// the position of the call.
#if defined(__clang__)
#define QUILL_RIG_HERE \
  (::quill_rig::SourceLocation{__builtin_FILE(), __builtin_LINE(), __builtin_COLUMN()})
#else
#define QUILL_RIG_HERE (::quill_rig::SourceLocation(std::source_location::current()))
#endif
