// The strip filter on arbitrary bytes, cut into arbitrary writes.
//
// Input: the text, followed by the lengths of the writes to cut it into (read
// from the end, one byte each, after a count).
// Checks: the writes give what one write gives; the output is valid UTF-8
// with no escape and no control character other than tab, line feed, form
// feed and carriage return; text that is already like that passes unchanged;
// each write only appends.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "support/utf8_reference.h"
#include "term/strip.h"

using namespace quill_rig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::size_t> cuts(provider.ConsumeIntegralInRange<std::size_t>(0, 16));
  for (std::size_t& cut : cuts)
    cut = provider.ConsumeIntegral<std::uint8_t>();
  const std::string text = provider.ConsumeRemainingBytesAsString();

  const std::string whole = term::strip(text);
  FUZZ_CHECK(testing::is_plain_text(whole));
  if (testing::is_plain_text(text)) FUZZ_CHECK(whole == text);
  FUZZ_CHECK(term::strip(whole) == whole);

  term::StripFilter filter;
  std::string chunked = "kept";
  std::string_view rest = text;
  for (std::size_t cut : cuts) {
    const std::size_t before = chunked.size();
    filter.write(rest.substr(0, cut), chunked);
    FUZZ_CHECK(chunked.size() >= before);
    rest.remove_prefix(std::min(cut, rest.size()));
  }
  filter.write(rest, chunked);
  FUZZ_CHECK(chunked.substr(0, 4) == "kept");
  FUZZ_CHECK(chunked.substr(4) == whole);
  return 0;
}
