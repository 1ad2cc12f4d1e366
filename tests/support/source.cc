/*
 * Resolves paths against the project root, then scans line by line or reads the whole file.
 */
#include "support/source.h"

#include "support/file.h"

#include <fstream>
#include <string>

namespace quill_rig::testing {

std::optional<SourcePosition> find_in_source(std::string_view path, std::string_view text) {
  std::ifstream in(std::string(QUILL_RIG_SOURCE_DIR "/").append(path));
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Each line is searched without its line feed, so text that spans lines is never found.
    if (const auto at = line.find(text); at != std::string::npos) {
      return SourcePosition{number, static_cast<int>(at) + 1};
    }
  }
  return std::nullopt;
}

std::string read_source(std::string_view path) {
  return read_file(std::string(QUILL_RIG_SOURCE_DIR "/").append(path));
}

}  // namespace quill_rig::testing
