#include "support/timestamp.h"

#include <chrono>
#include <cstddef>

namespace quill_rig::testing {

namespace {
// A timestamp's shape: 'd' stands for a digit, any other byte for itself.
// Scanned by hand: <regex> would cost more to compile than the rest of the
// tests' support, under the sanitizers most of all.
constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.ddddddZ";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Where the first timestamp at or after `from` starts, or npos.
std::size_t next_timestamp(std::string_view bytes, std::size_t from) {
  for (std::size_t at = from; at + kShape.size() <= bytes.size(); ++at) {
    std::size_t i = 0;
    while (i < kShape.size() &&
           (kShape[i] == 'd' ? is_digit(bytes[at + i]) : bytes[at + i] == kShape[i])) {
      ++i;
    }
    if (i == kShape.size()) return at;
  }
  return std::string_view::npos;
}
}  // namespace

std::string mask_timestamp(std::string_view bytes) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = next_timestamp(bytes, from)) != std::string_view::npos;
       from = at + kShape.size()) {
    out.append(bytes.substr(from, at - from));
    out += 'T';
  }
  out.append(bytes.substr(from));
  return out;
}

std::optional<std::int64_t> find_timestamp(std::string_view bytes) {
  const std::size_t at = next_timestamp(bytes, 0);
  if (at == std::string_view::npos) return std::nullopt;
  // The number that the digits at `offset` spell, `n` of them.
  auto field = [&](std::size_t offset, std::size_t n) {
    int value = 0;
    for (const char c : bytes.substr(at + offset, n)) {
      value = value * 10 + (c - '0');
    }
    return value;
  };
  // The standard calendar, not the renderer's own: the check stays independent of it.
  using namespace std::chrono;
  const sys_days day{year{field(0, 4)} / field(5, 2) / field(8, 2)};
  const auto time = day + hours{field(11, 2)} + minutes{field(14, 2)} + seconds{field(17, 2)} +
                    microseconds{field(20, 6)};
  return duration_cast<microseconds>(time.time_since_epoch()).count();
}

}  // namespace quill_rig::testing
