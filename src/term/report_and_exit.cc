#include <stdlib.h>

#include "base/exit_status.h"
#include "base/std_stream.h"
#include "term/report.h"

namespace quill_rig::term {

void report_and_exit(const Report& report) {
  StdStream& stream = report.kind == Report::Kind::help ? std_out() : std_err();
  (void)stream.lock().write_all(report.text.ansi());
  std_out().flush();
  std_err().flush();
  ::exit(report.kind == Report::Kind::help ? kExitSuccess : kExitUsage);
}

}  // namespace quill_rig::term
