// The lossy UTF-8 conversion and the decoder under it, against the reference
// decoder of tests/support/utf8_reference.h.
//
// Checks: the conversion is the reference's (one U+FFFD per maximal
// ill-formed subsequence, everything else copied), its output is valid,
// valid input comes back unchanged, the validity test agrees, and every
// decoding step takes the same bytes and gives the same scalar value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "check.h"
#include "support/utf8_reference.h"

using namespace quill_rig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  // One pass of the reference gives the expected conversion and validity,
  // and checks every decoding step on the way.
  std::string expected;
  bool valid = true;
  for (std::string_view rest = in; !rest.empty();) {
    const testing::ReferenceStep want = testing::reference_step(rest);
    const utf8::Decoded got = utf8::decode_one(rest);
    FUZZ_CHECK(got.length == want.length);
    FUZZ_CHECK(got.valid == want.valid);
    FUZZ_CHECK(got.scalar == want.scalar);
    expected.append(want.valid ? rest.substr(0, want.length) : utf8::kReplacement);
    valid = valid && want.valid;
    rest.remove_prefix(want.length);
  }

  const std::string lossy = utf8::to_lossy(in);
  FUZZ_CHECK(lossy == expected);
  FUZZ_CHECK(utf8::is_valid(in) == valid);
  FUZZ_CHECK(utf8::is_valid(lossy));
  if (valid) FUZZ_CHECK(lossy == in);

  std::string appended = "\xE2\x82";  // an unfinished character before stays as it was
  utf8::append_lossy(appended, in);
  FUZZ_CHECK(appended.compare(0, 2, "\xE2\x82") == 0 && appended.substr(2) == lossy);
  return 0;
}
