#include "term/style.h"

#include <algorithm>
#include <utility>

namespace quill_rig::term {

StyledText::StyledText(const StyledText& other) {
  push(other);
}

StyledText& StyledText::operator=(const StyledText& other) {
  if (this != &other) {
    size_ = 0;
    push(other);
  }
  return *this;
}

StyledText::StyledText(StyledText&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

StyledText& StyledText::operator=(StyledText&& other) noexcept {
  bytes_ = std::move(other.bytes_);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  return *this;
}

StyledText& StyledText::push(const StyledText& other) {
  if (other.size_ > capacity_ - size_) grow(other.size_);
  copy_in(other.ansi());  // taken after growing: `other` may be this text
  return *this;
}

void StyledText::reserve(std::size_t n) {
  if (n <= capacity_) return;
  auto bytes = std::make_unique_for_overwrite<char[]>(n);
  if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = n;
}

void StyledText::grow(std::size_t more) {
  reserve(std::max(size_ + more, 2 * capacity_));
}

StyledText& StyledText::trim() {
  const auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t end = size_;
  while (end > 0 && is_space(bytes_[end - 1]))
    --end;
  std::size_t begin = 0;
  while (begin < end && is_space(bytes_[begin]))
    ++begin;
  if (begin != 0) std::memmove(bytes_.get(), bytes_.get() + begin, end - begin);
  size_ = end - begin;
  return *this;
}

}  // namespace quill_rig::term
