// Stack traces of the calling thread, for the abnormal stop's report.
//
// A trace is a heading line, then one line per frame: its index and function
// (or its address when the function is unknown), and a second line with the
// source file and line where debug information gives them. When no frame can
// be named (a stripped binary, /proc not mounted, a reader that fails or
// takes too long), the frames are listed as file addresses in the executable,
// under a heading that gives its build ID, so that they can be symbolised
// later.
//
// The frames are collected in the process; they are named in a child process
// that reads only /proc/self/exe and debug information found by build ID, so
// that nothing in the working directory and no fault of those files can
// crash or block the program. The calling thread needs about 3 KiB of stack.
#pragma once

#include <cstdint>

namespace quill_rig {

enum class TraceFrames {
  own,    // the program's own frames, from the stopping function's caller down to main
  every,  // every frame, the trace's own and the C library's included
};

// Writes a trace of the calling thread's stack to standard error; write
// failures are ignored. With `TraceFrames::own` the trace begins at the frame
// that `return_address` returns into (the caller of the function that asks
// for the trace, given as its `__builtin_return_address(0)`) and ends at
// main; a named trace and a trace of addresses show the same frames, numbered
// alike, and the calls inlined at a frame share its number.
void write_stack_trace(TraceFrames frames, std::uintptr_t return_address);

}  // namespace quill_rig
