/*
 * Checks that the buffer's view reads as one whole text, "error: bad".
 */
#include "base/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quill_rig {
namespace {

TEST(header_example, base_byte_buffer) {
  // The length of "bad" without its terminator.
  const std::size_t n = 3;
  auto render = [](char* p, std::size_t room) {
    std::memcpy(p, "bad", room);
    return room;
  };
  // @EXAMPLE@
  EXPECT_EQ(out.view(), "error: bad");
}

}  // namespace
}  // namespace quill_rig
