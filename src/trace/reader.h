// The reader: a child process that does the trace's risky work (reading
// files that may be faulty), with its own stack and bounded memory, watched
// by a time limit.
#pragma once

#include <string>

#include "trace/settings.h"

namespace quill_rig::trace {

using ReaderWork = std::string (*)(const void* arg);

// What `work(arg)` returns when run in a child process; empty when it
// returned nothing, failed, crashed, ran out of its memory or took longer
// than `settings.time_limit_ms`. Returns within the time limit and a second
// more, whatever befalls the child.
std::string read_in_child(ReaderWork work, const void* arg, const TraceSettings& settings);

}  // namespace quill_rig::trace
