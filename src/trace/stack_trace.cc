#include "trace/stack_trace.h"

#include "base/std_stream.h"
#include "trace/capture.h"
#include "trace/elf.h"
#include "trace/reader.h"
#include "trace/symbolize.h"
#include "trace/text.h"

namespace quill_rig {

namespace {

// Static: the trace may be asked for with hardly any stack left. constinit:
// no start-up code of this library runs, so that start-up touches none of
// its pages (see cmake/cold_code.ld).
constinit trace::Pcs captured;
constinit trace::Placed placed;

std::string named_in_reader(const void* job) {
  return trace::named_trace(*static_cast<const trace::SymbolizeJob*>(job));
}

}  // namespace

// noinline: the trace's own frames end at its return address.
[[gnu::noinline]] ReaderEnd write_stack_trace(TraceFrames frames, std::uintptr_t return_address,
                                              const TraceSettings& settings) {
  trace::capture(captured);
  trace::place_frames(captured, placed);
  const trace::Span span = trace::frames_shown(captured, frames, return_address);
  trace::ReaderResult named;
  if (span.first <= span.last) {
    const trace::SymbolizeJob job{captured, placed, frames, span};
    named = trace::read_in_child(named_in_reader, &job, settings);
  }
  const std::string text =
      named.text.empty() ? trace::address_trace(captured, placed, span) : std::move(named.text);
  (void)std_err().lock().write_all(text);
  return named.end;
}

}  // namespace quill_rig
