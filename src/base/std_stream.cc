#include "base/std_stream.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

namespace quill_rig {

namespace {

// Waits until `fd` takes more; false with errno set if it cannot be waited
// on. Out of line and cold: the write that succeeds pays nothing for it.
[[gnu::noinline, gnu::cold]] bool wait_for_room(int fd) {
  pollfd ready = {fd, POLLOUT, 0};
  return ::poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

}  // namespace

WriteResult write_all_fd(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF) return {};
      // O_NONBLOCK, often left set by another process that shares the
      // terminal or pipe: the stream is full for now, not failed.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_for_room(fd)) continue;
      return {errno};
    }
    if (n == 0) return {EIO};
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

namespace {
// Constant-initialised: no start-up work and no destruction order to worry about.
constinit StdStream out_stream(STDOUT_FILENO);
constinit StdStream err_stream(STDERR_FILENO);
}  // namespace

StdStream& std_out() {
  return out_stream;
}
StdStream& std_err() {
  return err_stream;
}

std::string_view error_description(int error) {
  // strerrordesc_np gives the untranslated text; strerror would load locale data.
  const char* text = ::strerrordesc_np(error);
  return text != nullptr ? text : "Unknown error";
}

}  // namespace quill_rig
