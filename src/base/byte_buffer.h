// The growable byte buffer that rendering writes into: help texts and error
// messages (term::StyledText) and log events.
//
// A piece costs a room check and a bare copy, where std::string::append is a
// call; a renderer that knows how much it writes asks for the room once and
// writes through a pointer:
//
//   ByteBuffer out;
//   out.put("error: ");
//   char* p = out.room(n);  // n bytes at p, at least
//   std::size_t written = render(p, n);
//   out.advance(p + written);
//
// InlineByteBuffer<N> keeps its first N bytes inside the object, so that a
// text that fits them allocates nothing.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace quill_rig {

class ByteBuffer {
 public:
  ByteBuffer() noexcept = default;
  ByteBuffer(const ByteBuffer& other) { put(other.view()); }
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(const ByteBuffer& other);
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer();

  // `text` may be empty, but not null.
  void put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    p_ += text.size();
  }
  // A literal's length is known, so the copy compiles to a few moves.
  template <std::size_t N>
  void put(const char (&text)[N]) {
    std::memcpy(room(N - 1), text, N - 1);
    p_ += N - 1;
  }
  void put(char c) {
    *room(1) = c;
    ++p_;
  }
  // Room for `n` more bytes at the end, written directly and committed with
  // `advance`. Valid until the buffer next grows.
  char* room(std::size_t n) {
    if (n > static_cast<std::size_t>(end_ - p_)) grow(n);
    return p_;
  }
  void advance(char* to) { p_ = to; }

  // Makes the capacity at least `n` bytes in all; the contents stay.
  void reserve(std::size_t n) {
    if (n > static_cast<std::size_t>(end_ - begin_)) grow(n - size());
  }
  // Keeps the `n` bytes from `from` on, moved to the front.
  void keep(std::size_t from, std::size_t n) {
    if (n != 0) std::memmove(begin_, begin_ + from, n);
    p_ = begin_ + n;
  }
  // Empties the buffer; its capacity stays.
  void clear() { p_ = begin_; }

  std::string_view view() const { return {begin_, size()}; }
  std::size_t size() const { return static_cast<std::size_t>(p_ - begin_); }
  bool empty() const { return p_ == begin_; }

 protected:
  // A buffer whose first `size` bytes are `inline_room`, inside the object
  // that derives from this one.
  ByteBuffer(char* inline_room, std::size_t size) noexcept
      : p_(inline_room), begin_(inline_room), end_(inline_room + size), inline_(inline_room) {}

 private:
  // Grows to room for `n` more bytes: to twice the capacity, or more if that
  // is not enough.
  void grow(std::size_t n);

  char* p_ = nullptr;
  char* begin_ = nullptr;
  char* end_ = nullptr;
  char* inline_ = nullptr;  // the object's own room, if it has one
};

template <std::size_t N>
class InlineByteBuffer : public ByteBuffer {
 public:
  InlineByteBuffer() noexcept : ByteBuffer(room_, N) {}
  // Not movable: it points into itself.
  InlineByteBuffer(const InlineByteBuffer&) = delete;
  InlineByteBuffer& operator=(const InlineByteBuffer&) = delete;

 private:
  char room_[N];
};

}  // namespace quill_rig
