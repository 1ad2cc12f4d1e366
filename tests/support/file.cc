/*
 * Reads a whole file through stream-buffer iterators, which skip no whitespace, unlike formatted
 * extraction.
 */
#include "support/file.h"

#include <fstream>
#include <iterator>

namespace quill_rig::testing {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace quill_rig::testing
