// The reader: a child process that does the trace's risky work (reading
// files that may be faulty), with its own stack and bounded memory, watched
// by a time limit.
#pragma once

#include <cstdint>
#include <string>

#include "trace/settings.h"

namespace quill_rig::trace {

// How much the reader may map beyond what the program had mapped when it
// stopped: heap, anonymous and file mappings alike (an address-space bound).
// The program's own debug file, compressed as Debian ships it, takes the
// reader a small part of it (bench/trace_memory.py); a debug file whose
// copy would take more than half of it is not read (symbolize.cc).
// Neither a sanitizer's build, whose shadow mappings exceed it, nor an
// emulator holds the reader to it.
constexpr std::uint64_t kReaderMapLimit = std::uint64_t{32} << 20;

using ReaderWork = std::string (*)(const void* arg);

struct ReaderResult {
  std::string text;
  ReaderEnd end = ReaderEnd::none;
};

// What `work(arg)` returns when run in a child process, and how the child
// ended; the text is empty unless it answered: not when it returned nothing,
// failed, crashed, ran out of its memory or took longer than
// `settings.time_limit_ms`. Returns within the time limit and a second more,
// whatever befalls the child.
ReaderResult read_in_child(ReaderWork work, const void* arg, const TraceSettings& settings);

}  // namespace quill_rig::trace
