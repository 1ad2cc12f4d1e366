/*
 * Publishes one process-wide logger through a three-step state: logger() hands out the pointer
 * only after an acquire load reads kSet, which set_logger() stores after writing it.
 */
#include "log/facade.h"

namespace quill_rig::log::facade {

namespace {
enum State : int { kUnset, kSetting, kSet };
std::atomic<int> state{kUnset};
Logger* the_logger = nullptr;
}  // namespace

bool set_logger(Logger& logger) {
  int expected = kUnset;
  // Fails during kSetting too, so one caller ever writes the pointer.
  if (!state.compare_exchange_strong(expected, kSetting, std::memory_order_acquire)) return false;
  the_logger = &logger;
  state.store(kSet, std::memory_order_release);
  return true;
}

Logger* logger() {
  return state.load(std::memory_order_acquire) == kSet ? the_logger : nullptr;
}

void log(const Record& record) {
  Logger* l = logger();
  if (l != nullptr && l->enabled(record.level, record.target)) l->log(record);
}

}  // namespace quill_rig::log::facade
