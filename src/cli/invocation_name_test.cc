/*
 * Runs invocation_name over a table of paths, including those that yield no name.
 */
#include "cli/invocation_name.h"

#include <gtest/gtest.h>

namespace quill_rig::cli {
namespace {

TEST(invocation_name, takes_the_last_path_component) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> name;
  };
  // The byte FF never occurs in UTF-8, so the last path has no name, while C3 A9 is a valid
  // two-byte character. "." is cut to an empty path, which ends the loop.
  const Case cases[] = {
      {"/opt/tools/quill_rig", "quill_rig"},
      {"./qr", "qr"},
      {"dir/qr/", "qr"},
      {"qr", "qr"},
      {"qr/.", "qr"},
      {"qr/./", "qr"},
      {"a//qr//", "qr"},
      {"/usr/local/bin/h\xC3\xA9", "h\xC3\xA9"},
      {"/", std::nullopt},
      {"///", std::nullopt},
      {"x/..", std::nullopt},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"/bin/q\xFFr", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(invocation_name(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace quill_rig::cli
