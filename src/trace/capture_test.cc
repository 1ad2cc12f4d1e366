#include "trace/capture.h"

#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <string>

#include "trace/elf.h"
#include "trace/text.h"

// The test program's main, by its symbol, as frames_shown knows it.
extern "C" void test_program_main() __asm__("main");

namespace quill_rig::trace {
namespace {

std::uintptr_t main_start() {
  const auto address = reinterpret_cast<std::uintptr_t>(&test_program_main);
#ifdef __arm__
  return address & ~std::uintptr_t{1};  // Thumb code
#else
  return address;
#endif
}

// The return address that the stopping function's caller is at: frames_shown
// looks for the pc just before it.
constexpr std::uintptr_t kReturnAddress = 0x5000;

// A hand-filled stack: the trace's own frame, then `callers` frames of the
// program from the stopping function's caller, main, and the C library's
// two frames below it.
Pcs stack(int callers) {
  Pcs pcs;
  auto push = [&pcs](std::uintptr_t pc, std::uintptr_t function) {
    pcs.pc[pcs.count] = pc;
    pcs.function[pcs.count++] = function;
  };
  push(0x1010, 0x1000);  // the trace's own
  for (int f = 0; f < callers; ++f) {
    const std::uintptr_t pc = f == 0 ? kReturnAddress - 1 : 0x6000 + 0x100 * f;
    push(pc, pc - 0x10);
  }
  push(callers == 0 ? kReturnAddress - 1 : main_start() + 8, main_start());
  push(0x9010, 0x9000);  // the C library's start
  push(0xa010, 0xa000);  // _start
  return pcs;
}

TEST(frames_shown, a_stop_in_main_shows_main_alone) {
  const Span span = frames_shown(stack(0), TraceFrames::own, kReturnAddress);
  EXPECT_EQ(span.first, 1);
  EXPECT_EQ(span.last, 1);
}

TEST(frames_shown, a_deep_stop_shows_its_callers_down_to_main) {
  const Span span = frames_shown(stack(5), TraceFrames::own, kReturnAddress);
  EXPECT_EQ(span.first, 1);
  EXPECT_EQ(span.last, 6);
}

TEST(frames_shown, full_shows_every_frame) {
  const Pcs pcs = stack(5);
  const Span span = frames_shown(pcs, TraceFrames::every, kReturnAddress);
  EXPECT_EQ(span.first, 0);
  EXPECT_EQ(span.last, pcs.count - 1);
}

// The caller's frame gone (a tail call) starts the trace at the innermost
// frame; main gone (an unwinder that stopped short) ends it at the outermost.
TEST(frames_shown, a_frame_not_found_leaves_that_end_of_the_stack) {
  const Pcs pcs = stack(3);
  Span span = frames_shown(pcs, TraceFrames::own, kReturnAddress + 0x100);
  EXPECT_EQ(span.first, 0);
  EXPECT_EQ(span.last, 4);
  Pcs without_main = pcs;
  without_main.function[4] = 0x8000;
  span = frames_shown(without_main, TraceFrames::own, kReturnAddress);
  EXPECT_EQ(span.first, 1);
  EXPECT_EQ(span.last, pcs.count - 1);
  // Nothing to show of an empty stack.
  span = frames_shown(Pcs{}, TraceFrames::own, kReturnAddress);
  EXPECT_GT(span.first, span.last);
}

// The test program's first loaded segment: its start and size in memory,
// and the program's load address. The C library reports the program first.
struct Segment {
  std::uintptr_t start = 0, size = 0, base = 0;
};

int first_segment(dl_phdr_info* info, std::size_t, void* data) {
  auto& segment = *static_cast<Segment*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD) {
      segment = {info->dlpi_addr + ph.p_vaddr, ph.p_memsz, info->dlpi_addr};
      break;
    }
  }
  return 1;
}

TEST(place_frames, a_pc_at_either_end_of_a_segment_lies_in_it) {
  Segment segment;
  dl_iterate_phdr(first_segment, &segment);
  ASSERT_GT(segment.size, 0u);
  Pcs pcs;
  pcs.pc[pcs.count++] = segment.start;
  pcs.pc[pcs.count++] = segment.start + segment.size - 1;
  Placed placed;
  place_frames(pcs, placed);
  for (int f = 0; f < pcs.count; ++f) {
    EXPECT_TRUE(in_executable(placed, f)) << "frame " << f;
    EXPECT_EQ(placed.address[f], pcs.pc[f] - segment.base) << "frame " << f;
  }
}

// Static: the frames are as many as capture keeps, and more.
Pcs deep;

[[gnu::noinline]] void capture_below(int depth) {
  if (depth == 0) {
    capture(deep);
  } else {
    capture_below(depth - 1);
  }
  asm volatile("");  // a call, not a jump: the frame stays on the stack
}

// A stack deeper than capture keeps fills every frame, and each is placed in
// the test program; a bounds sanitizer sees a frame read past them.
TEST(frames_shown, a_full_trace_of_a_stack_deeper_than_kept_shows_every_kept_frame) {
  capture_below(2 * kMaxFrames);
  ASSERT_EQ(deep.count, kMaxFrames);
  Placed placed;
  place_frames(deep, placed);
  const Span span = frames_shown(deep, TraceFrames::every, 0);
  EXPECT_EQ(span.first, 0);
  EXPECT_EQ(span.last, kMaxFrames - 1);
  for (int f = 0; f < kMaxFrames; ++f)
    EXPECT_TRUE(in_executable(placed, f)) << "frame " << f;
  const std::string text = address_trace(deep, placed, span);
  EXPECT_NE(text.find("\n 127: 0x"), std::string::npos) << text;
  EXPECT_EQ(text.find(" in ", text.find('\n')), std::string::npos) << text;
}

}  // namespace
}  // namespace quill_rig::trace
