#include "exec/abnormal_stop.h"

#include <cstdint>

#include "stop/report.h"

namespace quill_rig::exec {

// noinline: the return address lies in the stopping task.
[[gnu::noinline]] AbnormalStop abnormal_stop(std::string_view message, SourceLocation where) {
  report_abnormal_stop(message, where,
                       reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
  return {};
}

}  // namespace quill_rig::exec
