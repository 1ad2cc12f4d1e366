// Where the static program's cold code lies: the code that only a stack trace
// runs sits in a section of its own after all other code (cmake/cold_code.ld),
// so that the pages start-up touches hold none of it. The script names the
// trace's library, so a renamed one would void it without a word.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>

#include "support/run.h"

namespace quill_rig::testing {
namespace {

#ifdef QUILL_RIG_STATIC_PROGRAM

struct Section {
  std::uint64_t start = 0, end = 0;
};

// The program's sections by name, from readelf.
std::map<std::string, Section> sections(const std::string& binary) {
  const RunResult r = run(QUILL_RIG_READELF,
                          {.argv = {QUILL_RIG_READELF, "-SW", binary}, .build_machine_tool = true});
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, Section> out;
  auto is_hex = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos;
  };
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    // "  [Nr] Name Type Address Off Size ...", the numbers in hexadecimal.
    const auto number_end = line.find("] ");
    if (number_end == std::string::npos) continue;
    std::istringstream fields(line.substr(number_end + 1));
    std::string name, type, address, offset, size;
    if (!(fields >> name >> type >> address >> offset >> size) || !is_hex(address) ||
        !is_hex(offset) || !is_hex(size)) {
      continue;
    }
    const std::uint64_t start = std::stoull(address, nullptr, 16);
    out[name] = {start, start + std::stoull(size, nullptr, 16)};
  }
  return out;
}

// The address of the first symbol whose name holds `part` (or is `part`,
// when `whole`), from nm.
std::uint64_t symbol(const std::string& nm_out, const std::string& part, bool whole = false) {
  std::istringstream lines(nm_out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (fields >> address >> kind >> name &&
        (whole ? name == part : name.find(part) != std::string::npos)) {
      return std::stoull(address, nullptr, 16);
    }
  }
  ADD_FAILURE() << "no symbol " << part;
  return 0;
}

#endif

TEST(cold_code, the_traces_code_lies_after_all_other_code) {
#ifndef QUILL_RIG_STATIC_PROGRAM
  GTEST_SKIP() << "a dynamically linked program: the linker alone places its code";
#else
  const auto found = sections(quill_rig_binary());
  ASSERT_TRUE(found.contains(".text.trace") && found.contains(".text"));
  const Section trace = found.at(".text.trace"), text = found.at(".text");
  EXPECT_GE(trace.start, text.end);
  const RunResult nm =
      run(QUILL_RIG_NM, {.argv = {QUILL_RIG_NM, quill_rig_binary()}, .build_machine_tool = true});
  ASSERT_EQ(nm.status, 0) << nm.err;
  // Our own trace code, the reader's library, the demangler and the unwinder;
  // main and the parse as start-up code.
  for (const char* name :
       {"write_stack_trace", "backtrace_pcinfo", "__cxa_demangle", "_Unwind_Backtrace"}) {
    SCOPED_TRACE(name);
    const std::uint64_t at = symbol(nm.out, name);
    EXPECT_TRUE(at >= trace.start && at < trace.end) << std::hex << at;
  }
  EXPECT_LT(symbol(nm.out, "main", true), trace.start);
  EXPECT_LT(symbol(nm.out, "_ZN9quill_rig3cli5parse"), trace.start);
#endif
}

}  // namespace
}  // namespace quill_rig::testing
