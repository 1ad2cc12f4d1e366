// The project's own source text, for checking the locations the program
// reports against the statements that stand there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quill_rig::testing {

struct SourcePosition {
  int line;    // from 1
  int column;  // from 1, in bytes
};

// Where `text` first occurs in the file at `path`, relative to the project
// root; nothing if the file cannot be read or does not hold it.
std::optional<SourcePosition> find_in_source(std::string_view path, std::string_view text);

// The bytes of the file at `path`, relative to the project root; empty if it
// cannot be read.
std::string read_source(std::string_view path);

}  // namespace quill_rig::testing
