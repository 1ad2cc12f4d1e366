#include "base/byte_buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace quill_rig {
namespace {

// A buffer of 8 inline bytes with guard bytes right after them: a copy that
// runs past the inline room lands in the guard, with or without a sanitizer.
struct Guarded {
  InlineByteBuffer<8> buffer;
  char guard[8] = {'g', 'g', 'g', 'g', 'g', 'g', 'g', 'g'};

  bool inline_storage() const {
    const char* data = buffer.view().data();
    const std::less<const char*> less;
    return !less(data, reinterpret_cast<const char*>(&buffer)) &&
           less(data, reinterpret_cast<const char*>(&buffer + 1));
  }
  bool guard_intact() const { return std::string_view(guard, 8) == "gggggggg"; }
};

static_assert(sizeof(InlineByteBuffer<8>) == sizeof(ByteBuffer) + 8,
              "the guard follows the inline room directly");

TEST(byte_buffer, fills_its_inline_room_exactly_and_then_grows) {
  Guarded g;
  g.buffer.put("abc");
  g.buffer.put('d');
  g.buffer.put(std::string_view("efgh"));  // the last inline byte
  EXPECT_EQ(g.buffer.view(), "abcdefgh");
  EXPECT_TRUE(g.inline_storage());
  EXPECT_TRUE(g.guard_intact());

  g.buffer.clear();
  g.buffer.put("abcdefgh");  // a literal of exactly the inline room
  EXPECT_EQ(g.buffer.view(), "abcdefgh");
  EXPECT_EQ(g.buffer.size(), 8u);
  EXPECT_TRUE(g.inline_storage());
  EXPECT_TRUE(g.guard_intact());

  g.buffer.put("i");  // one past it: the contents move to the heap whole
  EXPECT_EQ(g.buffer.view(), "abcdefghi");
  EXPECT_FALSE(g.inline_storage());
  EXPECT_TRUE(g.guard_intact());

  const std::string long_text(1000, 'z');  // past twice the capacity at once
  g.buffer.put(long_text);
  EXPECT_EQ(g.buffer.view(), "abcdefghi" + long_text);
  g.buffer.clear();
  EXPECT_TRUE(g.buffer.empty());
  g.buffer.put("j");
  EXPECT_EQ(g.buffer.view(), "j");
  EXPECT_TRUE(g.guard_intact());
}

TEST(byte_buffer, room_and_advance_write_in_place) {
  ByteBuffer b;
  char* p = b.room(5);
  p[0] = 'a';
  p[1] = 'b';
  b.advance(p + 2);
  EXPECT_EQ(b.view(), "ab");
  b.reserve(100);
  EXPECT_EQ(b.view(), "ab");
  b.put("cdef");
  b.keep(2, 3);
  EXPECT_EQ(b.view(), "cde");
  b.keep(0, 0);
  EXPECT_TRUE(b.empty());
}

// A source in each storage: a plain buffer's heap, an inline buffer's own
// room, and an inline buffer grown onto the heap.
enum class Storage { heap, inline_room, grown };

const char* name_of(Storage s) {
  return s == Storage::heap ? "heap" : s == Storage::inline_room ? "inline room" : "grown";
}

// The text that leaves a source in its storage.
std::string text_for(Storage s) {
  return s == Storage::grown ? std::string(40, 'x') + "end" : std::string("abcdef");
}

template <class Body>
void with_source(Storage s, Body body) {
  SCOPED_TRACE(name_of(s));
  if (s == Storage::heap) {
    ByteBuffer b;
    b.put(text_for(s));
    body(static_cast<ByteBuffer&>(b));
  } else {
    InlineByteBuffer<8> b;
    b.put(text_for(s));
    body(static_cast<ByteBuffer&>(b));
  }
}

constexpr Storage kStorages[] = {Storage::heap, Storage::inline_room, Storage::grown};

TEST(byte_buffer, copies_leave_the_source_as_it_was) {
  for (const Storage s : kStorages) {
    with_source(s, [&](ByteBuffer& source) {
      const ByteBuffer copy(source);
      EXPECT_EQ(copy.view(), text_for(s));
      EXPECT_NE(copy.view().data(), source.view().data());

      ByteBuffer assigned;
      assigned.put("old contents");
      assigned = source;
      EXPECT_EQ(assigned.view(), text_for(s));

      Guarded g;  // an inline target takes a copy in its room, or grows
      g.buffer.put("old");
      static_cast<ByteBuffer&>(g.buffer) = source;
      EXPECT_EQ(g.buffer.view(), text_for(s));
      EXPECT_EQ(g.inline_storage(), text_for(s).size() <= 8);
      EXPECT_TRUE(g.guard_intact());

      EXPECT_EQ(source.view(), text_for(s));
      source.put("+");
      EXPECT_EQ(source.view(), text_for(s) + "+");
      EXPECT_EQ(copy.view(), text_for(s));
    });
  }
}

TEST(byte_buffer, moves_take_the_contents_and_leave_a_usable_source) {
  for (const Storage s : kStorages) {
    with_source(s, [&](ByteBuffer& source) {
      const char* const data = source.view().data();
      ByteBuffer moved(std::move(source));
      EXPECT_EQ(moved.view(), text_for(s));
      // Heap storage changes hands; an inline room stays with its object.
      EXPECT_EQ(moved.view().data() == data, s != Storage::inline_room);
      source.clear();
      source.put("again");
      EXPECT_EQ(source.view(), "again");
      EXPECT_EQ(moved.view(), text_for(s));
    });
    with_source(s, [&](ByteBuffer& source) {
      ByteBuffer assigned;
      assigned.put(std::string(100, 'o'));
      assigned = std::move(source);
      EXPECT_EQ(assigned.view(), text_for(s));
      source.clear();
      source.put("again");
      EXPECT_EQ(source.view(), "again");
      EXPECT_EQ(assigned.view(), text_for(s));
    });
    with_source(s, [&](ByteBuffer& source) {
      Guarded g;  // an inline target keeps its room: it copies
      g.buffer.put("old");
      static_cast<ByteBuffer&>(g.buffer) = std::move(source);
      EXPECT_EQ(g.buffer.view(), text_for(s));
      EXPECT_EQ(g.inline_storage(), text_for(s).size() <= 8);
      EXPECT_TRUE(g.guard_intact());
    });
  }
}

TEST(byte_buffer, self_assignment_changes_nothing) {
  for (const Storage s : kStorages) {
    with_source(s, [&](ByteBuffer& b) {
      ByteBuffer& same = b;
      b = same;
      EXPECT_EQ(b.view(), text_for(s));
      b = std::move(same);
      EXPECT_EQ(b.view(), text_for(s));
      b.put("!");
      EXPECT_EQ(b.view(), text_for(s) + "!");
    });
  }
}

}  // namespace
}  // namespace quill_rig
