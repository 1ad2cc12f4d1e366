// What the trace reads of ELF in memory: the loaded program headers, which
// place each frame in an object and give the executable's build ID.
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

}  // namespace quill_rig::trace
