/*
 * Pins the exact text of both kinds of trace, since the expected strings hold every space and
 * newline. For address traces a made-up stack is filled with values computed from the frame
 * number, so that each expected line can be worked out by hand. Named traces need no such stack: a
 * heading starts a string, and each further call appends one frame's lines to it.
 */
#include "trace/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill_rig::trace {
namespace {

// Bytes below 0x10 are included so that a lost leading zero shows: 0x0a must print as "0a".
constexpr unsigned char kId[20] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x00, 0xff,
                                   0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe, 0x0a, 0xa0};

// A stack of `count` frames, the odd ones in the executable at 0x401000 + f,
// the even ones in the C library at 0x2000 + f, and the last in no object.
struct Stack {
  Pcs pcs;
  Placed placed;
  // `count` must be at least 1, as the last frame's object is overwritten after the loop.
  explicit Stack(int count, bool with_build_id = true) {
    pcs.count = count;
    for (int f = 0; f < count; ++f) {
      pcs.pc[f] = 0x7f000000 + static_cast<std::uintptr_t>(f);
      placed.object[f] = f % 2 == 1 ? "" : "/lib/x86_64-linux-gnu/libc.so.6";
      placed.address[f] = (f % 2 == 1 ? 0x401000 : 0x2000) + static_cast<std::uintptr_t>(f);
    }
    // The address set in the loop stays but is not printed: frame 3 of 4 shows its pc, 0x7f000003,
    // not 0x401003.
    placed.object[count - 1] = nullptr;
    if (with_build_id) {
      std::copy(std::begin(kId), std::end(kId), placed.build_id.bytes);
      placed.build_id.size = sizeof kId;
    }
  }
};

TEST(trace_text, an_address_trace_names_the_build_id_and_places_each_frame) {
  const Stack stack(4);
  EXPECT_EQ(address_trace(stack.pcs, stack.placed, {0, 3}),
            "stack trace (no symbols; file addresses in the executable with build ID "
            "0123456789abcdef00ff1032547698badcfe0aa0):\n"
            "   0: 0x2000 in /lib/x86_64-linux-gnu/libc.so.6\n"
            "   1: 0x401001\n"
            "   2: 0x2002 in /lib/x86_64-linux-gnu/libc.so.6\n"
            "   3: 0x7f000003\n");
}

TEST(trace_text, an_address_trace_without_a_build_id_numbers_its_span_from_0) {
  const Stack stack(4, false);
  // Frame 1 of the stack is printed as 0, because numbers count from the span's first frame.
  EXPECT_EQ(address_trace(stack.pcs, stack.placed, {1, 1}),
            "stack trace (no symbols; file addresses in the executable):\n"
            "   0: 0x401001\n");
}

TEST(trace_text, numbers_stay_aligned_past_9_and_99) {
  const Stack stack(kMaxFrames);
  const std::string text = address_trace(stack.pcs, stack.placed, {0, kMaxFrames - 1});
  // Frame 10 is even, so 0x2000 + 10 gives 0x200a; frame 99 is odd, so 0x401000 + 99 gives
  // 0x401063.
  EXPECT_NE(text.find("\n   9: 0x401009\n  10: 0x200a in "), std::string::npos) << text;
  EXPECT_NE(text.find("\n  99: 0x401063\n 100: 0x2064 in "), std::string::npos) << text;
  // This ties the test to a `kMaxFrames` of 128: the last frame is 127, or 0x7f.
  EXPECT_TRUE(text.ends_with("\n 127: 0x7f00007f\n")) << text;
}

TEST(trace_text, an_empty_span_says_the_stack_could_not_be_unwound) {
  const Stack stack(2);
  // A last index below the first makes the span empty.
  EXPECT_EQ(address_trace(stack.pcs, stack.placed, {0, -1}),
            "stack trace unavailable: the stack could not be unwound\n");
}

TEST(trace_text, named_frames_share_the_number_of_their_pc) {
  std::string out = named_heading(TraceFrames::own);
  // Inlined first, the function that holds the pc last.
  append_frames(
      out, 0,
      {{0x10, "quill_rig::inlined()", "src/a.h", 12}, {0x10, "quill_rig::outer()", "src/a.cc", 34}},
      0x10);
  // Without a file there is no "at" line; without a function, as in the next call, the pc stands
  // in for the name.
  append_frames(out, 1, {{0x20, "quill_rig::no_lines()", "", 0}}, 0x20);
  append_frames(out, 2, {{0x30, "", "src/b.cc", 5}}, 0x30);
  append_frames(out, 10, {}, 0xabc);
  EXPECT_EQ(out,
            "stack trace (set QUILL_RIG_BACKTRACE=full for every frame):\n"
            "   0: quill_rig::inlined()\n"
            "             at src/a.h:12\n"
            "      quill_rig::outer()\n"
            "             at src/a.cc:34\n"
            "   1: quill_rig::no_lines()\n"
            "   2: 0x30\n"
            "             at src/b.cc:5\n"
            "  10: 0xabc\n");
  EXPECT_EQ(named_heading(TraceFrames::every), "stack trace:\n");
}

}  // namespace
}  // namespace quill_rig::trace
