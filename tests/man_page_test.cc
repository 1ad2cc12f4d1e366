// The manual page against the program: every exit status and every value of
// the stack-trace variable that the page gives is what the program does, and
// every variable it names is one the program reads.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "support/file.h"
#include "support/run.h"
#include "support/source.h"

namespace quill_rig::testing {
namespace {

// The lines of one section of the page, from its .SH line to the next.
std::vector<std::string> section(const std::string& page, const std::string& name) {
  std::vector<std::string> lines;
  std::istringstream in(page);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".SH")) {
      inside = line == ".SH " + name;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

// The tags of a section's entries: the word after ".B" on the line after ".TP".
std::vector<std::string> tags(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == ".TP" && lines[i + 1].starts_with(".B ")) out.push_back(lines[i + 1].substr(3));
  }
  return out;
}

// The word that a bold line sets in the text (".BR full ," sets "full"): the
// line is ".B" or ".BR", a space, the word, then a space and a punctuation
// mark, each optional. Nothing for any other line.
std::optional<std::string> bold_word(std::string_view line) {
  std::string_view rest;
  if (line.starts_with(".B ")) {
    rest = line.substr(3);
  } else if (line.starts_with(".BR ")) {
    rest = line.substr(4);
  } else {
    return std::nullopt;
  }
  auto is_word = [](std::string_view w) {
    return !w.empty() && w.find_first_of(" \t\n\v\f\r") == std::string_view::npos;
  };
  auto ends_in = [&rest](std::string_view marks, std::size_t from_end) {
    return rest.size() >= from_end &&
           marks.find(rest[rest.size() - from_end]) != std::string_view::npos;
  };
  // The shortest word that leaves a valid tail: " ,", ",", " " or nothing.
  constexpr std::string_view kMarks = ",.:;";
  if (ends_in(kMarks, 1) && ends_in(" ", 2) && is_word(rest.substr(0, rest.size() - 2)))
    return std::string(rest.substr(0, rest.size() - 2));
  if ((ends_in(kMarks, 1) || ends_in(" ", 1)) && is_word(rest.substr(0, rest.size() - 1)))
    return std::string(rest.substr(0, rest.size() - 1));
  if (is_word(rest)) return std::string(rest);
  return std::nullopt;
}

const std::string kPage = "doc/quill_rig.1";

TEST(man_page, its_exit_statuses_are_the_programs) {
  const std::string page = read_source(kPage);
  ASSERT_FALSE(page.empty()) << kPage;
  std::set<int> documented;
  for (const std::string& tag : tags(section(page, "EXIT STATUS")))
    documented.insert(std::stoi(tag));
  // One command line for each outcome the program has.
  std::set<int> seen;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"quill_rig", "bench"}, {"quill_rig", "--help"}, {"quill_rig", "bnch"}, {"quill_rig"}}) {
    seen.insert(run_quill_rig({.argv = args}).status);
  }
  EXPECT_EQ(documented, seen);
}

TEST(man_page, the_variables_it_names_are_the_programs) {
  const std::string page = read_source(kPage);
  const std::vector<std::string> lines = section(page, "ENVIRONMENT");
  const std::vector<std::string> names = tags(lines);
  EXPECT_FALSE(names.empty());
  // The program looks each one up by its name.
  const std::string binary = read_file(quill_rig_binary());
  for (const std::string& name : names) {
    EXPECT_NE(binary.find(std::string(name) + '\0'), std::string::npos) << name;
  }

  // The stack-trace variable's values, as the entry names them in bold,
  // each with what the program writes after its report line.
  std::string entry;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != ".B QUILL_RIG_BACKTRACE") continue;
    for (std::size_t j = i + 1; j < lines.size() && lines[j] != ".TP"; ++j)
      entry += lines[j] + "\n";
  }
  std::vector<std::string> values;
  std::istringstream in(entry);
  for (std::string line; std::getline(in, line);) {
    if (const auto word = bold_word(line)) values.push_back(*word);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"0", "full"})) << entry;
  const std::map<std::string, std::string> follows = {
      {"0", "note: set the environment variable QUILL_RIG_BACKTRACE=1"},
      {"full", "stack trace:\n"},
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    const RunResult r =
        run_quill_rig({.argv = {"quill_rig"}, .env = {"QUILL_RIG_BACKTRACE=" + value}});
    const std::string after_report = r.err.substr(r.err.find('\n') + 1);
    ASSERT_TRUE(follows.contains(value));
    EXPECT_TRUE(after_report.starts_with(follows.at(value))) << r.err;
  }
  // Any other value, as the page says: the short trace.
  const RunResult other = run_quill_rig({.argv = {"quill_rig"}, .env = {"QUILL_RIG_BACKTRACE=x"}});
  EXPECT_NE(other.err.find("\nstack trace (set QUILL_RIG_BACKTRACE=full"), std::string::npos)
      << other.err;
}

}  // namespace
}  // namespace quill_rig::testing
