/*
 * Checks a report's descriptor, status and bytes in process, and the ending itself in a child
 * process, since report_and_exit never returns to its caller. Each child run goes through probe,
 * which sets the arguments, environment and kind of both output streams. What comes back is
 * compared with one message kept in two forms, plain and styled.
 */
#include "term/report_and_exit.h"

#include <gtest/gtest.h>

#include "support/run.h"

namespace quill_rig::term {
namespace {

using testing::RunOptions;
using testing::RunResult;
using testing::Stream;

TEST(report_and_exit, help_goes_to_standard_output_with_status_0_errors_to_standard_error_with_2) {
  EXPECT_EQ(report_fd(Report::Kind::help), 1);
  EXPECT_EQ(report_status(Report::Kind::help), 0);
  EXPECT_EQ(report_fd(Report::Kind::error), 2);
  EXPECT_EQ(report_status(Report::Kind::error), 2);
}

TEST(report_and_exit, bytes_are_the_text_as_styled_or_stripped) {
  Report report{Report::Kind::error, {}, ColorChoice::automatic};
  report.text.push(Style::error, "error:").push(" '").push(Style::invalid, "\x1b]0;x\x07y");
  report.text.push("'\n");
  EXPECT_EQ(report_bytes(report, true),
            "\x1b[1m\x1b[31merror:\x1b[0m '\x1b[33m\x1b]0;x\x07y\x1b[0m'\n");
  // The window title echoed inside the quotes goes with its body and its BEL, so only y remains
  // between them.
  EXPECT_EQ(report_bytes(report, false), "error: 'y'\n");
}

const std::string kPlain = "error: unrecognized subcommand 'foo'\n";
const std::string kStyled =
    "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mfoo\x1b[0m'\n";

RunResult probe(std::string kind, std::vector<std::string> env, Stream out = Stream::capture,
                Stream err = Stream::capture, std::string arg = "foo", std::string choice = "") {
  RunOptions options;
  options.argv = {"report_probe", kind, arg};
  // An empty choice adds no argument, not an empty one.
  if (!choice.empty()) {
    options.argv.push_back(choice);
  }
  options.env = std::move(env);
  options.out = out;
  options.err = err;
  return testing::run(REPORT_PROBE, options);
}

TEST(report_and_exit, writes_to_its_stream_and_ends_with_its_status) {
  RunResult help = probe("help", {});
  EXPECT_EQ(help.out, kPlain);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.status, 0);

  RunResult error = probe("error", {});
  EXPECT_EQ(error.out, "");
  EXPECT_EQ(error.err, kPlain);
  EXPECT_EQ(error.status, 2);
}

TEST(report_and_exit, colors_as_the_decision_for_its_own_stream_says) {
  struct Case {
    std::vector<std::string> env;
    Stream stream;
    bool styled;
  };
  // With TERM=xterm a terminal is coloured, while a pipe stays plain; CLICOLOR_FORCE=1 colours a
  // pipe even without TERM. An empty NO_COLOR does not count as set, and TERM=dumb gives plain
  // text unless CLICOLOR=1 or CI=true is present.
  const Case cases[] = {
      {{}, Stream::capture, false},
      {{"CLICOLOR_FORCE=1"}, Stream::capture, true},
      {{"CLICOLOR_FORCE=0"}, Stream::capture, false},
      {{"TERM=xterm", "CI=true"}, Stream::capture, false},
      {{"TERM=xterm"}, Stream::terminal, true},
      {{}, Stream::terminal, false},
      {{"TERM=xterm", "NO_COLOR=1"}, Stream::terminal, false},
      {{"TERM=xterm", "NO_COLOR="}, Stream::terminal, true},
      {{"TERM=xterm", "CLICOLOR=0"}, Stream::terminal, false},
      {{"TERM=dumb"}, Stream::terminal, false},
      {{"TERM=dumb", "CLICOLOR=1"}, Stream::terminal, true},
      {{"TERM=dumb", "CI=true"}, Stream::terminal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    SCOPED_TRACE(c.stream == Stream::terminal ? "terminal" : "pipe");
    const std::string& expected = c.styled ? kStyled : kPlain;
    // The other stream is the opposite kind, to show that it is not consulted.
    const Stream other = c.stream == Stream::terminal ? Stream::capture : Stream::terminal;
    RunResult help = probe("help", c.env, c.stream, other);
    EXPECT_EQ(help.out, expected);
    EXPECT_EQ(help.status, 0);
    // The streams trade places, because an error is written to standard error and that one must be
    // the kind under test.
    RunResult error = probe("error", c.env, other, c.stream);
    EXPECT_EQ(error.err, expected);
    EXPECT_EQ(error.status, 2);
  }
}

TEST(report_and_exit, an_explicit_choice_overrides_the_decision) {
  EXPECT_EQ(probe("error", {}, Stream::capture, Stream::capture, "foo", "always").err, kStyled);
  // Here never has to win over both CLICOLOR_FORCE=1 and a standard error that is a terminal.
  EXPECT_EQ(
      probe("error", {"CLICOLOR_FORCE=1"}, Stream::capture, Stream::terminal, "foo", "never").err,
      kPlain);
}

TEST(report_and_exit, an_echoed_escape_sequence_is_removed_only_without_color) {
  // The literal is split after \x9b because 5 is a hex digit and would be read as part of that
  // escape.
  const std::string arg =
      "\x1b]0;owned\x07\x1b[2J\x9b"
      "5nx";
  RunResult plain = probe("error", {}, Stream::capture, Stream::capture, arg);
  // The lone 0x9B opens a control sequence with parameter 5 and final byte n, so x is all that
  // survives.
  EXPECT_EQ(plain.err, "error: unrecognized subcommand 'x'\n");
  RunResult forced = probe("error", {"CLICOLOR_FORCE=1"}, Stream::capture, Stream::capture, arg);
  EXPECT_EQ(forced.err,
            "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33m" + arg + "\x1b[0m'\n");
}

}  // namespace
}  // namespace quill_rig::term
