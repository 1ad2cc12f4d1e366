#include "trace/capture.h"

#include <unwind.h>

namespace quill_rig::trace {

namespace {

_Unwind_Reason_Code take_pc(_Unwind_Context* context, void* data) {
  auto& pcs = *static_cast<Pcs*>(data);
  int before_insn = 0;
  std::uintptr_t pc = _Unwind_GetIPInfo(context, &before_insn);
  if (pc == 0) return _URC_END_OF_STACK;
  if (!before_insn) --pc;
  pcs.function[pcs.count] = _Unwind_GetRegionStart(context);
  pcs.pc[pcs.count++] = pc;
  return pcs.count == kMaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// A code address as the unwinder gives it: Thumb code's addresses carry the
// instruction set in their lowest bit, which the unwinder clears.
std::uintptr_t code_address(std::uintptr_t address) {
#ifdef __arm__
  return address & ~std::uintptr_t{1};
#else
  return address;
#endif
}

}  // namespace

// The program's entry point, by its symbol: C++ lets no code name main.
extern "C" void program_main() __asm__("main");

void capture(Pcs& pcs) {
  pcs.count = 0;
  _Unwind_Backtrace(take_pc, &pcs);
}

Span frames_shown(const Pcs& pcs, TraceFrames frames, std::uintptr_t return_address) {
  Span span{0, pcs.count - 1};
  if (frames == TraceFrames::every) return span;
  for (int f = 0; f < pcs.count; ++f) {
    if (pcs.pc[f] == code_address(return_address) - 1) {
      span.first = f;
      break;
    }
  }
  const std::uintptr_t main_start = code_address(reinterpret_cast<std::uintptr_t>(&program_main));
  for (int f = span.first; f < pcs.count; ++f) {
    if (pcs.function[f] == main_start) {
      span.last = f;
      break;
    }
  }
  return span;
}

}  // namespace quill_rig::trace
