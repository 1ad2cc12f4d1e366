// The abnormal stop: the one road to exit status 101, for failures the program
// does not expect.
//
// The report comes first, at the point of the stop; then the program ends
// what runs as a value travelling up (inside a task, exec/abnormal_stop.h),
// not by an exception.
//
// The report is one line naming the thread, the message and the location,
// then, as QUILL_RIG_BACKTRACE says: unset or "0", a hint line (on the first
// stop only); "full", every frame; any other value, the program's own frames.
// It joins base's standard error and the trace, so it stands above both.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/source_location.h"

namespace quill_rig {

// Writes the report for a stop at `where`; write failures are ignored. A
// stack trace in the report begins at the caller.
void report_abnormal_stop(std::string_view message, SourceLocation where);
// The same with the trace beginning at `caller`, a return address: for a
// function that stops on its caller's behalf (exec/abnormal_stop.h).
void report_abnormal_stop(std::string_view message, SourceLocation where, std::uintptr_t caller);

}  // namespace quill_rig
