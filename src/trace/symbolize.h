// Naming the frames, with libbacktrace, from the executable and its debug
// file. Runs only in the reader process: a fault of those files ends the
// reader, never the program.
#pragma once

#include <string>

#include "trace/capture.h"
#include "trace/elf.h"

namespace quill_rig::trace {

struct SymbolizeJob {
  const Pcs& pcs;
  const Placed& placed;
  TraceFrames frames;
  Span span;
};

// The named trace of `job.span`, from the checked debug file or else from the
// executable; empty when no frame of the executable gets a name: names of the
// C library's frames alone (a dynamically linked program whose own symbols
// are stripped) make no trace worth reading.
std::string named_trace(const SymbolizeJob& job);

}  // namespace quill_rig::trace
