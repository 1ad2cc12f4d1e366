/*
 * Masks or parses timestamps through one shared pattern, so both functions agree on what counts as
 * one.
 */
#include "support/timestamp.h"

#include <chrono>
#include <regex>

namespace quill_rig::testing {

namespace {
const std::regex& timestamp_pattern() {
  // Compiled once, on the first call; groups 1 to 7 run from year to microseconds, and
  // find_timestamp relies on that order.
  static const std::regex pattern(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{6})Z)");
  return pattern;
}
}  // namespace

std::string mask_timestamp(std::string_view bytes) {
  return std::regex_replace(std::string(bytes), timestamp_pattern(), "T");
}

std::optional<std::int64_t> find_timestamp(std::string_view bytes) {
  std::cmatch m;
  if (!std::regex_search(bytes.begin(), bytes.end(), m, timestamp_pattern())) return std::nullopt;
  auto field = [&m](int i) { return std::stoi(m[i].str()); };
  // The standard calendar, not the renderer's own: the check stays independent of it.
  using namespace std::chrono;
  const sys_days day{year{field(1)} / field(2) / field(3)};
  // The six fraction digits are whole microseconds: on the epoch day, 00:00:01.000002 gives
  // 1000002.
  const auto at =
      day + hours{field(4)} + minutes{field(5)} + seconds{field(6)} + microseconds{field(7)};
  return duration_cast<microseconds>(at.time_since_epoch()).count();
}

}  // namespace quill_rig::testing
