// Stack traces of the calling thread, for the abnormal stop's report.
//
// A trace is a heading line, then one line per frame: its index and function
// (or its address when the function is unknown), and a second line with the
// source file and line where debug information gives them. When no frame can
// be named (a stripped binary without its debug file, /proc not mounted, a
// reader that fails or takes too long), the frames are listed as file
// addresses in the executable, under a heading that gives its build ID when
// it has one, so that they can be symbolised later.
//
// The frames are collected in the process; they are named in a child process
// that reads only /proc/self/exe and the debug file of its build ID under
// /usr/lib/debug/.build-id/, once that file is checked to be a whole ELF file
// with the same build ID. The child's memory and time are bounded, so that
// no fault of those files can crash, block or exhaust the program. The
// frames are kept in static storage, so that a thread with little stack
// left can still take a trace. README.md lists what the trace promises.
#pragma once

#include <cstdint>

#include "trace/settings.h"

namespace quill_rig {

// Writes a trace of the calling thread's stack to standard error; write
// failures are ignored. With `TraceFrames::own` the trace begins at the frame
// that `return_address` returns into (the caller of the function that asks
// for the trace, given as its `__builtin_return_address(0)`) and ends at
// main; a named trace and a trace of addresses show the same frames, numbered
// alike, and the calls inlined at a frame share its number. Returns how the
// reader ended, which the trace shows no sign of.
ReaderEnd write_stack_trace(TraceFrames frames, std::uintptr_t return_address,
                            const TraceSettings& settings = {});

}  // namespace quill_rig
