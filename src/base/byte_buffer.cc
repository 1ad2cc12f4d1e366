/*
 * Manages the buffer's storage: memory is freed or handed over only while begin_ differs from
 * inline_, since room inside the object never came from malloc.
 */
#include "base/byte_buffer.h"

#include <stdlib.h>

#include <algorithm>
#include <new>
#include <utility>

namespace quill_rig {

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept {
  if (other.begin_ != other.inline_) {
    p_ = std::exchange(other.p_, nullptr);
    begin_ = std::exchange(other.begin_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
    // Null like begin_ now, which makes the source a plain empty buffer.
    other.inline_ = nullptr;
  } else {
    put(other.view());  // the other's own room stays where it is
  }
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
  if (this != &other) {
    clear();
    put(other.view());
  }
  return *this;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this == &other) return *this;
  // An object with inline room copies instead, so the free below never gets that room.
  if (inline_ != nullptr || other.begin_ == other.inline_) return *this = other;
  ::free(begin_);
  p_ = std::exchange(other.p_, nullptr);
  begin_ = std::exchange(other.begin_, nullptr);
  end_ = std::exchange(other.end_, nullptr);
  return *this;
}

ByteBuffer::~ByteBuffer() {
  if (begin_ != inline_) ::free(begin_);
}

void ByteBuffer::grow(std::size_t n) {
  const std::size_t used = size();
  // With capacity 16, 10 bytes used and 40 wanted, max(32, 50) gives 50.
  const std::size_t capacity = std::max(2 * static_cast<std::size_t>(end_ - begin_), used + n);
  char* bigger = static_cast<char*>(::malloc(capacity));
  // No member has changed yet, so the contents survive a failed allocation.
  if (bigger == nullptr) throw std::bad_alloc();
  if (used != 0) std::memcpy(bigger, begin_, used);
  if (begin_ != inline_) ::free(begin_);
  begin_ = bigger;
  p_ = bigger + used;
  end_ = bigger + capacity;
}

}  // namespace quill_rig
