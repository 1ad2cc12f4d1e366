/*
 * Formats a trace in its two forms. A named trace is put together by its caller, from
 * named_heading and one append_frames call per program counter; address_trace makes the whole
 * listing itself from the placed frames. Both number their frames through append_index.
 */
#include "trace/text.h"

#include "base/append_number.h"

namespace quill_rig::trace {

namespace {

void append_index(std::string& out, std::size_t index) {
  // Pads the index to four columns: 7 gets three spaces, 42 two and 127 one.
  out.append(index < 10 ? "   " : index < 100 ? "  " : " ");
  append_number(out, index);
  out.append(": ");
}

void append_address(std::string& out, std::uintptr_t address) {
  out.append("0x");
  append_number(out, address, 16);
}

}  // namespace

std::string named_heading(TraceFrames frames) {
  return frames == TraceFrames::own
             ? "stack trace (set QUILL_RIG_BACKTRACE=full for every frame):\n"
             : "stack trace:\n";
}

void append_frames(std::string& out, std::size_t index, const std::vector<Frame>& frames,
                   std::uintptr_t pc) {
  if (frames.empty()) {
    append_index(out, index);
    append_address(out, pc);
    out.push_back('\n');
    return;
  }
  // One number per pc, as in a trace of addresses; the calls inlined there
  // share it.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    if (i == 0) {
      append_index(out, index);
    } else {
      // Six spaces, as wide as a padded index and its colon and space, so inlined calls line up
      // under the first name.
      out.append("      ");
    }
    if (f.function.empty()) {
      append_address(out, f.pc);
    } else {
      out.append(f.function);
    }
    out.push_back('\n');
    if (!f.file.empty()) {
      out.append("             at ").append(f.file).push_back(':');
      append_number(out, static_cast<std::uint64_t>(f.line));
      out.push_back('\n');
    }
  }
}

std::string address_trace(const Pcs& pcs, const Placed& placed, Span span) {
  // A capture without frames gives a span of 0 to -1 and ends here.
  if (span.first > span.last) return "stack trace unavailable: the stack could not be unwound\n";
  std::string out = "stack trace (no symbols; file addresses in the executable";
  if (placed.build_id.size > 0) {
    out.append(" with build ID ");
    placed.build_id.append_hex(out);
  }
  out.append("):\n");
  for (int f = span.first; f <= span.last; ++f) {
    // Numbers count from the start of the span: if it begins at frame 5, that frame is printed as
    // 0.
    append_index(out, static_cast<std::size_t>(f - span.first));
    const bool known = placed.object[f] != nullptr;
    // A frame in no loaded object has no relative address, so its raw program counter is printed.
    append_address(out, known ? placed.address[f] : pcs.pc[f]);
    if (known && !in_executable(placed, f)) out.append(" in ").append(placed.object[f]);
    out.push_back('\n');
  }
  return out;
}

}  // namespace quill_rig::trace
