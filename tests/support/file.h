// Whole files, for the suites that prepare a program's input or read its logs.
#pragma once

#include <string>

namespace quill_rig::testing {

// The bytes of the file at `path`; empty if it cannot be read.
std::string read_file(const std::string& path);

}  // namespace quill_rig::testing
