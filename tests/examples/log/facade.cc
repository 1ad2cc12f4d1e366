#include "log/facade.h"

#include <gtest/gtest.h>

namespace quill_rig::log {
namespace {

// No logger is set in this program: the record goes nowhere.
TEST(header_example, log_facade) {
  // @EXAMPLE@
}

}  // namespace
}  // namespace quill_rig::log
