// What the trace reads of ELF: the loaded program headers, which place each
// frame in an object and give the executable's build ID, and the debug file
// of that build ID, which is checked before anything maps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "trace/capture.h"

namespace quill_rig::trace {

struct BuildId {
  unsigned char bytes[64] = {};
  std::size_t size = 0;

  void append_hex(std::string& out) const;
  bool operator==(const BuildId& other) const;
};

// The GNU build-ID note among the notes in [p, end), into `id`; false when
// no such note lies whole inside them, or its ID is longer than `id` holds.
bool find_build_id(const unsigned char* p, const unsigned char* end, BuildId& id);

// The frames as addresses, for later symbolising: what lies in the executable
// as its file address (what `addr2line -e` takes), the rest relative to the
// object that holds it.
struct Placed {
  const char* object[kMaxFrames] = {};  // nullptr: in no loaded object; "": the executable
  std::uintptr_t address[kMaxFrames] = {};
  BuildId build_id;  // the executable's; empty when it has no build-ID note
  bool program_seen = false;
};

// Places the frames of `pcs` from the loaded program headers: no file is
// opened, and a program without a build-ID note gets an empty build ID.
void place_frames(const Pcs& pcs, Placed& placed);

inline bool in_executable(const Placed& placed, int frame) {
  return placed.object[frame] != nullptr && placed.object[frame][0] == '\0';
}

// The debug file's path, under the directory that debuggers and libbacktrace
// look in.
std::string debug_file_path(const BuildId& id);

// A descriptor of the debug file of `id`, or -1: opened without blocking, so
// that a FIFO in its place costs no time, and kept only when it is a whole
// ELF file of this program's class whose own build-ID note matches `id`,
// which passes over an empty, a truncated, a garbage file and another
// program's debug file before anything maps it; and only when its sections
// take at most `max_bytes` in memory, compressed ones as inflated, which
// passes over one too large for the reader's bound just as promptly.
int open_debug_file(const BuildId& id, std::uint64_t max_bytes);

}  // namespace quill_rig::trace
