// The trace's text: a named trace, or a trace of addresses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trace/capture.h"
#include "trace/elf.h"

namespace quill_rig::trace {

// One frame of a pc, as debug information and the symbol table name it.
struct Frame {
  std::uintptr_t pc;
  std::string function;  // demangled, or empty when unknown
  std::string file;      // relative to the build's root; empty without debug information
  int line;
};

// The heading of a named trace.
std::string named_heading(TraceFrames frames);

// Appends the lines of the frame numbered `index`: `frames` holds the calls
// inlined at `pc` first and the function that holds it last, and is empty
// when nothing names it.
void append_frames(std::string& out, std::size_t index, const std::vector<Frame>& frames,
                   std::uintptr_t pc);

// The frames of `span` as file addresses, under a heading that gives the
// executable's build ID when it has one.
std::string address_trace(const Pcs& pcs, const Placed& placed, Span span);

}  // namespace quill_rig::trace
