// The frames of the calling thread's stack, as the unwinder finds them.
#pragma once

#include <cstdint>

#include "trace/settings.h"

namespace quill_rig::trace {

constexpr int kMaxFrames = 128;

// Program counters of the stack, innermost first, each inside its call
// instruction so that it maps to the calling line, and where each frame's
// function begins.
struct Pcs {
  std::uintptr_t pc[kMaxFrames] = {};
  std::uintptr_t function[kMaxFrames] = {};
  int count = 0;
};

// The frames a trace shows, as indices into a `Pcs`; empty when first > last.
struct Span {
  int first = 0;
  int last = -1;
};

// Unwinds the calling thread's stack into `pcs`, replacing what it held.
void capture(Pcs& pcs);

// All the frames, or the program's own, from the frame that `return_address`
// returns into down to main. Both kinds of trace take the same frames by the
// same rule, so that a trace of addresses numbers its frames as a named one
// does.
Span frames_shown(const Pcs& pcs, TraceFrames frames, std::uintptr_t return_address);

}  // namespace quill_rig::trace
