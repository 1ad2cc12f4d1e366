// The README's examples against the program: each example block that starts
// with a command line (`$ quill_rig ...`) shows what that command prints,
// byte for byte but for colour and the time, so that an edit that moves a
// source line or changes a text fails here rather than leave the README
// stale. A source location the README gives anywhere else fails too.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/help_texts.h"
#include "support/run.h"
#include "support/source.h"
#include "support/timestamp.h"

namespace quill_rig::testing {
namespace {

struct Example {
  int line;                        // of the command, from 1
  std::vector<std::string> words;  // the command line, split at spaces
  std::string shown;               // the lines after it, without their indent
};

// The indented code blocks of `text` that start with "$ quill_rig", and the
// numbers of the lines they take.
std::vector<Example> examples(const std::string& text, std::vector<int>& lines_taken) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);

  std::vector<Example> out;
  constexpr std::string_view kIndent = "    ";
  constexpr std::string_view kPrompt = "    $ quill_rig";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with(kPrompt) || (i > 0 && !lines[i - 1].empty())) continue;
    Example example{static_cast<int>(i) + 1, {}, {}};
    std::istringstream command(lines[i].substr(kIndent.size() + 2));
    for (std::string word; command >> word;)
      example.words.push_back(word);
    // The block goes on over blank lines up to the first line without the
    // indent; blank lines at its end belong to the text around it.
    std::size_t end = i + 1;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      if (lines[j].starts_with(kIndent)) {
        end = j + 1;
      } else if (!lines[j].empty()) {
        break;
      }
    }
    for (std::size_t j = i; j < end; ++j) {
      lines_taken.push_back(static_cast<int>(j) + 1);
      if (j > i) example.shown += lines[j].substr(std::min(lines[j].size(), kIndent.size())) + "\n";
    }
    out.push_back(example);
    i = end - 1;
  }
  return out;
}

// Whether `line` names a place in a source file: ".cc:" or ".h:", then a digit.
bool gives_source_location(std::string_view line) {
  for (std::string_view suffix : {".cc:", ".h:"}) {
    for (std::size_t at = line.find(suffix); at != std::string_view::npos;
         at = line.find(suffix, at + 1)) {
      const std::size_t digit = at + suffix.size();
      if (digit < line.size() && line[digit] >= '0' && line[digit] <= '9') return true;
    }
  }
  return false;
}

// The README shows what a g++ build prints, which places a call at its
// opening parenthesis; clang places it at the callee's name, on the same
// line, so a clang build compares lines without their columns.
#if defined(__clang__)
constexpr bool kColumnsAsShown = false;
#else
constexpr bool kColumnsAsShown = true;
#endif

// `text` with the column of each "FILE:LINE:COLUMN" dropped.
std::string without_columns(std::string text) {
  for (std::size_t at = text.find(".cc:"); at != std::string::npos;
       at = text.find(".cc:", at + 1)) {
    const std::size_t line_end = text.find_first_not_of("0123456789", at + 4);
    if (line_end == std::string::npos || line_end == at + 4 || text[line_end] != ':') continue;
    const std::size_t column_end = text.find_first_not_of("0123456789", line_end + 1);
    text.erase(line_end + 1,
               (column_end == std::string::npos ? text.size() : column_end) - line_end - 1);
  }
  return text;
}

// What the program prints, both streams, as an example shows it: without
// colour, the time masked and the blank lines at its end dropped.
std::string as_shown(const std::string& printed) {
  std::string text = mask_timestamp(plain(printed));
  while (text.ends_with("\n\n"))
    text.pop_back();
  return text;
}

TEST(readme, each_example_shows_what_the_program_prints) {
  const std::string readme = read_source("README.md");
  ASSERT_FALSE(readme.empty()) << "README.md";
  std::vector<int> taken;
  const std::vector<Example> found = examples(readme, taken);
  // The event of bench, the help, an error and the abnormal stop.
  EXPECT_GE(found.size(), 4u);
  for (const Example& example : found) {
    SCOPED_TRACE("README.md:" + std::to_string(example.line));
    const RunResult r = run_quill_rig({.argv = example.words});
    std::string shown = mask_timestamp(example.shown), printed = as_shown(r.out + r.err);
    if (!kColumnsAsShown) {
      shown = without_columns(shown);
      printed = without_columns(printed);
    }
    EXPECT_EQ(shown, printed);
  }
}

TEST(readme, gives_source_locations_only_in_examples) {
  const std::string readme = read_source("README.md");
  std::vector<int> taken;
  examples(readme, taken);
  std::istringstream in(readme);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!gives_source_location(line)) continue;
    EXPECT_NE(std::find(taken.begin(), taken.end(), number), taken.end())
        << "README.md:" << number << " gives a source location outside an example: " << line;
  }
}

}  // namespace
}  // namespace quill_rig::testing
