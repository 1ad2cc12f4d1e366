/*
 * Finds the name a program was started under by cutting its path back from the end.
 */
#include "cli/invocation_name.h"

#include "base/utf8.h"

namespace quill_rig::cli {

std::optional<std::string_view> invocation_name(std::string_view path) {
  while (!path.empty()) {
    while (!path.empty() && path.back() == '/')
      path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // "qr/./" loses its slash, then its ".", and the next round strips "qr/" to "qr".
    if (last == ".") {
      path.remove_suffix(last.size());
      continue;
    }
    if (last.empty() || last == ".." || !utf8::is_valid(last)) return std::nullopt;
    return last;
  }
  return std::nullopt;
}

}  // namespace quill_rig::cli
