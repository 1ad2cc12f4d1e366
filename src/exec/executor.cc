#include "exec/executor.h"

namespace quill_rig::exec {

namespace {
thread_local Executor* current_executor = nullptr;
}  // namespace

Executor::Builder::Result Executor::Builder::build() const {
  // No driver exists to be enabled, and nothing here can fail.
  return {Executor(), 0};
}

Executor* Executor::current() noexcept {
  return current_executor;
}

Executor::CurrentGuard::CurrentGuard(Executor* e) noexcept : previous_(current_executor) {
  current_executor = e;
}

Executor::CurrentGuard::~CurrentGuard() {
  current_executor = previous_;
}

}  // namespace quill_rig::exec
