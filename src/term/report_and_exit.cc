#include <stdlib.h>
#include <unistd.h>

#include "base/exit_status.h"
#include "base/std_stream.h"
#include "term/report_and_exit.h"
#include "term/strip.h"

namespace quill_rig::term {

int report_fd(Report::Kind kind) {
  return kind == Report::Kind::help ? STDOUT_FILENO : STDERR_FILENO;
}

int report_status(Report::Kind kind) {
  return kind == Report::Kind::help ? kExitSuccess : kExitUsage;
}

std::string report_bytes(const Report& report, bool color) {
  return color ? std::string(report.text.ansi()) : strip(report.text.ansi());
}

void report_and_exit(const Report& report) {
  StdStream& stream = report_fd(report.kind) == STDOUT_FILENO ? std_out() : std_err();
  {
    StdStream::Locked locked = stream.lock();
    const std::string bytes = report_bytes(report, color_decision(report.color, locked.fd()));
    // Nothing is left to tell a failed write to: the stream is the report.
    (void)locked.write_all(bytes);
  }
  // Exit from here, after the parse has returned: the executor and its task
  // are left as they are, with nothing of theirs to flush.
  ::exit(report_status(report.kind));
}

}  // namespace quill_rig::term
