// The invocation name: the program's name as the user started it.
#pragma once

#include <optional>
#include <string_view>

namespace quill_rig::cli {

// The last component of `program_path`, ignoring trailing separators and "."
// components; none for an empty path, a root, a path ending in "..", or a
// component that is not valid UTF-8.
//   "/opt/tools/quill_rig" -> quill_rig    "./qr" -> qr    "dir/qr/" -> qr
std::optional<std::string_view> invocation_name(std::string_view program_path);

}  // namespace quill_rig::cli
