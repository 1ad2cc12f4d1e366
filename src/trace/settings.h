// What a trace is asked for: the frames it shows and how long it waits for
// its reader; and how that reader ended. The entry (stack_trace.h) takes the
// one and returns the other; capture and the reader, below it, act on them.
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

// How the reader ended, as the program saw it: only a reader that answered
// names the frames. The program prints nothing of it (its trace says enough
// to a user); the tests' own program reports it.
enum class ReaderEnd {
  none,            // no reader ran: no frame to name, or no pipe or process for one
  answered,        // it wrote its text and exited with status 0, before the time limit
  answered_late,   // the same, its text read only after the limit (the program was paused)
  failed,          // it ended without a text, or its pipe failed
  ended_at_limit,  // it had not answered within the time limit, and was killed
  left_running,    // the same, but it did not end once told to: it ends with the program
};

}  // namespace quill_rig
