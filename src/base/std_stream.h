// The process's standard output and standard error.
//
// Both are unbuffered: every write goes straight to the descriptor, so there is
// nothing to flush and nothing can be lost at exit. Each stream has one
// process-wide lock; hold it (through `lock()`) for the whole of a write so
// that what one caller writes stays in one piece.
//
//   auto out = std_out().lock();
//   WriteResult r = out.write_all(text);
#pragma once

#include <mutex>
#include <string_view>

namespace quill_rig {

// Outcome of a write-all: 0 on success, else the errno of the failed write.
// A descriptor that is not open (EBADF) counts as success: output to a closed
// stream goes nowhere, as if it were /dev/null.
struct WriteResult {
  int error = 0;
  bool ok() const { return error == 0; }
};

// Writes every byte of `bytes` to `fd`, retrying after EINTR and short writes,
// and waiting while a non-blocking descriptor is full.
WriteResult write_all_fd(int fd, std::string_view bytes);

class StdStream {
 public:
  class Locked {
   public:
    WriteResult write_all(std::string_view bytes) { return write_all_fd(fd_, bytes); }
    int fd() const { return fd_; }

   private:
    friend class StdStream;
    Locked(std::mutex& m, int fd) : guard_(m), fd_(fd) {}
    std::lock_guard<std::mutex> guard_;
    int fd_;
  };

  explicit constexpr StdStream(int fd) : fd_(fd) {}
  StdStream(const StdStream&) = delete;
  StdStream& operator=(const StdStream&) = delete;

  Locked lock() { return Locked(mutex_, fd_); }
  int fd() const { return fd_; }

 private:
  std::mutex mutex_;
  int fd_;
};

StdStream& std_out();
StdStream& std_err();

// The description of an errno value, in English, without touching the locale.
std::string_view error_description(int error);

}  // namespace quill_rig
