// Emits N bench events, renders N without writing, or writes the bytes of one
// N times with write(2) alone, so that an instruction counter (callgrind) can
// take the cost of one as the difference of two runs.
//   sink_instructions emit|render|bare|reject N
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "log/event.h"
#include "log/format.h"
#include "log/sink.h"

int main(int argc, char** argv) {
  using namespace quill_rig::log;
  if (argc != 3) return 2;
  const long n = ::strtol(argv[2], nullptr, 10);
  (void)install_event_log_sink();
  if (::strcmp(argv[1], "emit") == 0) {
    for (long i = 0; i < n; ++i)
      QUILL_RIG_EVENT(LogLevel::INFO, "quill_rig", "some bench run");
  } else if (::strcmp(argv[1], "render") == 0 || ::strcmp(argv[1], "bare") == 0) {
    static constexpr std::string_view names[] = {"message"};
    static constexpr EventMetadata meta{"e",           "quill_rig", LogLevel::INFO, "quill_rig",
                                        "src/main.cc", 43,          names};
    const FieldValue values[] = {FieldValue::preformatted("some bench run")};
    EventBuffer out;
    if (::strcmp(argv[1], "bare") == 0) {
      render_event(out, {meta, values}, Instant::from(1'798'163'555, 123'456'789));
      for (long i = 0; i < n; ++i)
        (void)!::write(1, out.view().data(), out.size());
      return 0;
    }
    for (long i = 0; i < n; ++i) {
      out.clear();
      render_event(out, {meta, values}, Instant::from(1'798'163'555 + i, 123'456'789));
    }
  } else {
    for (long i = 0; i < n; ++i)
      QUILL_RIG_EVENT(LogLevel::DEBUG, "quill_rig", "never built");
  }
  return 0;
}
