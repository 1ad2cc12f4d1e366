// The bench event's timestamp, "YYYY-MM-DDTHH:MM:SS.ffffffZ", which differs
// from run to run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill_rig::testing {

// `bytes` with every timestamp replaced by "T", so that runs compare equal.
std::string mask_timestamp(std::string_view bytes);

// The first timestamp in `bytes` as microseconds since 1970-01-01T00:00:00Z,
// or nothing if there is none.
std::optional<std::int64_t> find_timestamp(std::string_view bytes);

}  // namespace quill_rig::testing
