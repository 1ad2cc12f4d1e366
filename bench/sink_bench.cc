// The event log sink against a bare write(2) of the same bytes, side by side.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "log/event.h"
#include "log/format.h"
#include "log/sink.h"

namespace {

// Counts heap allocations, to show that a warm sink makes none.
std::atomic<long> allocations{0};

}  // namespace

// Replaces the global allocator for the whole binary, so allocations made by the benchmark library
// or another thread are counted too. Relaxed order is enough: the counter orders no other data.
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for exhaustion here, so a zero-size request
  // asks for one byte.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Forwards to the scalar form, so an array allocation is counted once.
void* operator new[](std::size_t n) {
  return operator new(n);
}
// Must pair with the malloc above: the default delete need not accept its pointers.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace quill_rig::log {
namespace {

constexpr std::string_view kMessage[] = {"message"};
constexpr EventMetadata kBenchEvent{
    "event src/main.cc:40", "quill_rig", LogLevel::INFO, "quill_rig", "src/main.cc", 40, kMessage};

// The bytes of one event, rendered once, for the bare-write baseline.
std::string prerendered() {
  const FieldValue values[] = {FieldValue::preformatted("some bench run")};
  EventBuffer out;
  // A fixed instant gives the same bytes on each call; the nanoseconds 123,456,789 show as
  // .123456.
  render_event(out, {kBenchEvent, values}, Instant::from(1'798'163'555, 123'456'789));
  return std::string(out.view());
}

// The static's initializer runs once, however many benchmarks call this or however often the
// library reruns one.
void ensure_sink() {
  static const bool installed = [] {
    (void)install_event_log_sink();
    return true;
  }();
  (void)installed;
}

// Points standard output at `fd` for the length of a benchmark.
class RedirectStdout {
 public:
  // The dup must come first: once dup2 replaces descriptor 1, the original output could no longer
  // be restored.
  explicit RedirectStdout(int fd) : saved_(::dup(1)) { ::dup2(fd, 1); }
  ~RedirectStdout() {
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

int open_dev_null() {
  return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

void bare_write_dev_null(benchmark::State& state) {
  // Rendered before the loop, so only the write is timed.
  const std::string bytes = prerendered();
  const int fd = open_dev_null();
  for (auto _ : state)
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
  ::close(fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(bare_write_dev_null);

void event_dev_null(benchmark::State& state) {
  ensure_sink();
  const int fd = open_dev_null();
  RedirectStdout redirect(fd);
  QUILL_RIG_EVENT(LogLevel::INFO, "quill_rig", "some bench run");  // warm the buffer
  // Read after the warming event, so what that one allocates stays out of the difference.
  const long before = allocations.load();
  for (auto _ : state)
    QUILL_RIG_EVENT(LogLevel::INFO, "quill_rig", "some bench run");
  // kAvgIterations divides by the iteration count: 5 allocations over 1000 events would show as
  // 0.005.
  state.counters["allocs_per_event"] = benchmark::Counter(
      static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
  ::close(fd);
}
BENCHMARK(event_dev_null);

void render_only(benchmark::State& state) {
  const FieldValue values[] = {FieldValue::preformatted("some bench run")};
  EventBuffer out;
  for (auto _ : state) {
    // Rendering appends, so without this the buffer would grow with each iteration.
    out.clear();
    render_event(out, {kBenchEvent, values}, Instant::from(1'798'163'555, 123'456'789));
    benchmark::DoNotOptimize(out.view().data());
  }
}
BENCHMARK(render_only);

// A pipe whose reader drains it on another thread.
class DrainedPipe {
 public:
  DrainedPipe() {
    if (::pipe(fds_) != 0) std::abort();
    reader_ = std::thread([fd = fds_[0]] {
      char buf[65536];
      // Ends when read returns 0, once no write end is left open, or on an error.
      while (::read(fd, buf, sizeof buf) > 0) {
      }
    });
  }
  // The write end closes first to give the reader its end of file; joining before that would block
  // forever. The read end closes last, when the thread no longer uses it.
  ~DrainedPipe() {
    ::close(fds_[1]);
    reader_.join();
    ::close(fds_[0]);
  }
  int write_end() const { return fds_[1]; }

 private:
  int fds_[2];
  std::thread reader_;
};

void bare_write_pipe(benchmark::State& state) {
  const std::string bytes = prerendered();
  DrainedPipe pipe;
  for (auto _ : state)
    benchmark::DoNotOptimize(::write(pipe.write_end(), bytes.data(), bytes.size()));
}
BENCHMARK(bare_write_pipe);

void event_pipe(benchmark::State& state) {
  ensure_sink();
  DrainedPipe pipe;
  // Declared after the pipe so that it is destroyed first: descriptor 1 is then also a write end,
  // and the pipe's destructor would hang in join while it stayed open.
  RedirectStdout redirect(pipe.write_end());
  for (auto _ : state)
    QUILL_RIG_EVENT(LogLevel::INFO, "quill_rig", "some bench run");
}
BENCHMARK(event_pipe);

// Never reset, so it adds up over all runs in the process.
int evaluated = 0;
std::string_view costly_message() {
  ++evaluated;
  return "never built";
}

void rejected_debug_event(benchmark::State& state) {
  ensure_sink();
  for (auto _ : state)
    QUILL_RIG_EVENT(LogLevel::DEBUG, "quill_rig", costly_message());
  // Stays 0 only if the macro skips the field expression of a rejected event.
  state.counters["fields_evaluated"] = evaluated;
}
BENCHMARK(rejected_debug_event);

// Events with more fields: the cost should grow with the fields, not faster.
void render_fields(benchmark::State& state) {
  static constexpr std::string_view names[] = {
      "message", "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10",
      "f11",     "f12", "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21",
      "f22",     "f23", "f24", "f25", "f26", "f27", "f28", "f29", "f30", "f31"};
  // At most 32, the length of both `names` and `values`; first(count) on a larger count would be
  // undefined.
  const auto count = static_cast<std::size_t>(state.range(0));
  const EventMetadata meta{"e",
                           "quill_rig",
                           LogLevel::INFO,
                           "quill_rig",
                           "src/main.cc",
                           43,
                           std::span(names).first(count)};
  FieldValue values[32];
  values[0] = FieldValue::preformatted("some bench run");
  for (std::size_t i = 1; i < count; ++i)
    values[i] = FieldValue::unsigned_int(i * 1000);
  EventBuffer out;
  // Room taken up front, to keep buffer growth out of the timed loop.
  out.reserve(4096);
  for (auto _ : state) {
    out.clear();
    render_event(out, {meta, std::span(values).first(count)}, Instant::from(1'798'163'555, 0));
    benchmark::DoNotOptimize(out.view().data());
  }
  // Counts fields, not events: 10 iterations at 32 fields are 320 items, so the two sizes compare
  // by cost per field.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(render_fields)->Arg(1)->Arg(32);

}  // namespace
}  // namespace quill_rig::log

BENCHMARK_MAIN();
