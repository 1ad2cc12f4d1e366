// What a trace is asked for: the frames it shows and how long it waits for
// its reader. The entry (stack_trace.h) takes them; capture and the reader,
// below it, act on them.
#pragma once

namespace quill_rig {

enum class TraceFrames {
  own,    // the program's own frames, from the stopping function's caller down to main
  every,  // every frame, the trace's own and the C library's included
};

// How long the trace waits for its reader, and how the reader behaves. The
// program takes the defaults; the tests' own program varies them.
struct TraceSettings {
  // After this long the reader is stopped and the trace gives addresses.
  int time_limit_ms = 5000;
  // A reader that starts its work this late; negative: one that never answers.
  int reader_delay_ms = 0;
};

}  // namespace quill_rig
