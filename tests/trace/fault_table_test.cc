// The program against failing streams and hostile arguments, as one table.
//
// Each row runs the real binary and states its exit status and what each
// standard stream receives: all of a reference text (the bytes of a run of a
// reference command line in which nothing fails), a given text, or nothing.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

#include "support/run.h"
#include "support/timestamp.h"
#include "support/utf8_reference.h"

namespace quill_rig::testing {
namespace {

// What a stream must receive.
struct Expect {
  enum Kind { nothing, reference, text } kind = nothing;
  std::string bytes;  // for `text`
};
const Expect kNothing{Expect::nothing, {}};
const Expect kReference{Expect::reference, {}};
Expect text(std::string bytes) {
  return {Expect::text, std::move(bytes)};
}

struct Row {
  std::string name;
  std::vector<std::string> args;  // after the program path
  // The whole environment, colour variables included; none by default, so
  // help and errors are plain on a pipe.
  std::vector<std::string> env = {};
  Stream out = Stream::capture;
  Stream err = Stream::capture;
  bool default_sigpipe = true;
  std::size_t pipe_room = 0;  // of a non-blocking pipe
  int status = -1;
  Expect expect_out = kNothing, expect_err = kNothing;
  // The reference run, where it differs from the row's own command line.
  std::optional<std::vector<std::string>> reference_args = std::nullopt;
  std::optional<std::vector<std::string>> reference_env = std::nullopt;
  // Further checks of what was received.
  std::function<void(const RunResult&)> check = nullptr;
};

const std::vector<std::string> kNoColorVariables = {};

RunResult run_row(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  Stream out = Stream::capture, Stream err = Stream::capture,
                  bool default_sigpipe = true, std::size_t pipe_room = 0) {
  RunOptions options{.env = env,
                     .out = out,
                     .err = err,
                     .default_sigpipe = default_sigpipe,
                     .pipe_room = pipe_room};
  options.argv = {"quill_rig"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  return run_quill_rig(options);
}

std::string garbage(std::mt19937& rng, std::size_t n) {
  std::uniform_int_distribution<int> byte(1, 255);  // anything but NUL
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s.push_back(static_cast<char>(byte(rng)));
  return s;
}

std::vector<Row> fault_table() {
  std::vector<Row> rows;

  // Each outcome with standard output, standard error or both failing in each
  // way; with colour forced, help and errors are written as they are styled,
  // without a stripped copy.
  struct Outcome {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    bool to_out;  // its text goes to standard output
  };
  const Outcome outcomes[] = {{"bench", {"bench"}, {}, 0, true},
                              {"help", {"--help"}, {}, 0, true},
                              {"help, colour forced", {"--help"}, {"CLICOLOR_FORCE=1"}, 0, true},
                              {"error", {"foo"}, {}, 2, false},
                              {"error, colour forced", {"foo"}, {"CLICOLOR_FORCE=1"}, 2, false},
                              {"abnormal stop", {}, {}, 101, false}};
  struct Fault {
    const char* name;
    Stream stream;
    bool default_sigpipe;
    const char* notice;  // the sink's notice when the bench event cannot be written
  };
  const char* const kNotice = "[quill_rig::log] failed to write an event to standard output: ";
  const Fault faults[] = {
      {"closed", Stream::closed, true, nullptr},  // a closed descriptor counts as written
      {"/dev/full", Stream::dev_full, true, "No space left on device"},
      {"a broken pipe, SIGPIPE default", Stream::broken_pipe, true, "Broken pipe"},
      {"a broken pipe, SIGPIPE ignored", Stream::broken_pipe, false, "Broken pipe"},
      {"a file past the file-size limit", Stream::size_limited_file, true, "File too large"},
      // A write that takes nothing and reports no error is an error all the same.
      {"writes that return 0", Stream::zero_writes, true, "Input/output error"},
  };
  enum class Failing { out, err, both };
  for (const Outcome& o : outcomes) {
    for (const Fault& f : faults) {
      for (const Failing failing : {Failing::out, Failing::err, Failing::both}) {
        const char* which = failing == Failing::out   ? ", stdout "
                            : failing == Failing::err ? ", stderr "
                                                      : ", both streams ";
        Row row{.name = o.name + std::string(which) + f.name, .args = o.args, .env = o.env};
        if (failing != Failing::err) row.out = f.stream;
        if (failing != Failing::out) row.err = f.stream;
        row.default_sigpipe = f.default_sigpipe;
        row.status = o.status;
        // A stream that is left receives its text in full, or nothing.
        if (failing == Failing::err && o.to_out) row.expect_out = kReference;
        if (failing == Failing::out && !o.to_out) row.expect_err = kReference;
        if (failing == Failing::out && o.to_out && f.notice && o.name == std::string("bench")) {
          row.expect_err = text(std::string(kNotice) + f.notice + "\n\n");
        }
        rows.push_back(std::move(row));
      }
    }
  }

  // The longest argument Linux passes, echoed in full.
  const std::string longest(131'071, 'x');
  auto echoes = [](std::string quoted) {
    return [quoted](const RunResult& r) {
      EXPECT_NE(r.err.find(quoted), std::string::npos) << "not echoed whole";
    };
  };
  rows.push_back({.name = "a 131,071-byte word",
                  .args = {longest},
                  .status = 2,
                  .expect_err = kReference,
                  .check = echoes("'" + longest + "'")});
  rows.push_back({.name = "a 131,071-byte option",
                  .args = {"--" + longest.substr(2)},
                  .status = 2,
                  .expect_err = kReference,
                  .check = echoes("'--" + longest.substr(2) + "'")});
  rows.push_back({.name = "a 131,071-byte name after help",
                  .args = {"help", longest},
                  .status = 2,
                  .expect_err = kReference,
                  .check = echoes("'" + longest + "'")});

  // A stream left non-blocking (by another process that shares it) takes the
  // rest once it has room again.
  rows.push_back({.name = "a 131,071-byte word, stderr a non-blocking 64 KiB pipe",
                  .args = {longest},
                  .err = Stream::nonblocking_pipe,
                  .status = 2,
                  .expect_err = kReference});
  rows.push_back({.name = "help, stdout a non-blocking pipe with 100 bytes of room",
                  .args = {"--help"},
                  .out = Stream::nonblocking_pipe,
                  .pipe_room = 100,
                  .status = 0,
                  .expect_out = kReference});
  rows.push_back({.name = "bench, stdout a non-blocking pipe with 50 bytes of room",
                  .args = {"bench"},
                  .out = Stream::nonblocking_pipe,
                  .pipe_room = 50,
                  .status = 0,
                  .expect_out = kReference});

  // 100,000 arguments: the first error or help flag ends the parse, so the
  // rest change nothing.
  auto many = [](std::vector<std::string> head, const std::string& fill) {
    head.resize(100'000, fill);
    return head;
  };
  rows.push_back({.name = "bench and 99,999 words",
                  .args = many({"bench"}, "x"),
                  .status = 2,
                  .expect_err = kReference,
                  .reference_args = std::vector<std::string>{"bench", "x"}});
  rows.push_back({.name = "an unknown word and 99,999 more",
                  .args = many({"foo"}, "bench"),
                  .status = 2,
                  .expect_err = kReference,
                  .reference_args = std::vector<std::string>{"foo"}});
  rows.push_back({.name = "help and 99,999 names",
                  .args = many({"help"}, "bench"),
                  .status = 2,
                  .expect_err = kReference,
                  .reference_args = std::vector<std::string>{"help", "bench", "bench"}});
  rows.push_back({.name = "a help flag and 99,999 words",
                  .args = many({"-h"}, "x"),
                  .status = 0,
                  .expect_out = kReference,
                  .reference_args = std::vector<std::string>{"-h"}});

  // Binary garbage: shown plain (converted, escapes and controls removed)
  // when colour is off, converted but not stripped when it is forced.
  std::mt19937 rng(4);
  for (int i = 0; i < 8; ++i) {
    std::vector<std::string> args = {garbage(rng, 64)};
    if (i % 2 == 1) args.insert(args.begin(), "bench");
    if (i % 4 == 2) args.insert(args.begin(), "help");
    rows.push_back({.name = "garbage " + std::to_string(i),
                    .args = args,
                    .status = 2,
                    .expect_err = kReference,
                    .check = [](const RunResult& r) {
                      EXPECT_TRUE(is_plain_text(r.err)) << ::testing::PrintToString(r.err);
                      EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
                    }});
    rows.push_back({.name = "garbage " + std::to_string(i) + ", colour forced",
                    .args = args,
                    .env = {"CLICOLOR_FORCE=1"},
                    .status = 2,
                    .expect_err = kReference,
                    .check = [](const RunResult& r) {
                      EXPECT_TRUE(reference_is_valid(r.err)) << ::testing::PrintToString(r.err);
                      EXPECT_TRUE(r.err.starts_with("\x1b[1m\x1b[31merror:\x1b[0m ")) << r.err;
                    }});
  }

  // Terminal sequences in a word: removed whole when colour is off, passed
  // through as they are when it is on.
  const std::string sequences = "\x1b[2J\x1b]0;title\x07\x1bPq#0\x1b\\x\x1b[0m";
  auto raw_echo = [sequences](const RunResult& r) {
    EXPECT_NE(r.err.find(sequences), std::string::npos) << ::testing::PrintToString(r.err);
  };
  rows.push_back({.name = "sequences in a word",
                  .args = {sequences},
                  .status = 2,
                  .expect_err = kReference,
                  .reference_args = std::vector<std::string>{"x"}});
  rows.push_back({.name = "sequences in a word after bench",
                  .args = {"bench", sequences},
                  .status = 2,
                  .expect_err = kReference,
                  .reference_args = std::vector<std::string>{"bench", "x"}});
  rows.push_back({.name = "sequences in a word, colour forced",
                  .args = {sequences},
                  .env = {"CLICOLOR_FORCE=1"},
                  .status = 2,
                  .expect_err = kReference,
                  .check = raw_echo});
  rows.push_back({.name = "sequences in a word, on a terminal",
                  .args = {sequences},
                  .env = {"TERM=xterm-256color"},
                  .err = Stream::terminal,
                  .status = 2,
                  .expect_err = kReference,
                  .reference_env = std::vector<std::string>{"CLICOLOR_FORCE=1"},
                  .check = raw_echo});
  rows.push_back({.name = "sequences in a word, on a dumb terminal",
                  .args = {sequences},
                  .env = {"TERM=dumb"},
                  .err = Stream::terminal,
                  .status = 2,
                  .expect_err = kReference,
                  .reference_args = std::vector<std::string>{"x"},
                  .reference_env = kNoColorVariables});
  rows.push_back({.name = "help on a terminal",
                  .args = {"--help"},
                  .env = {"TERM=xterm-256color"},
                  .out = Stream::terminal,
                  .status = 0,
                  .expect_out = kReference,
                  .reference_env = std::vector<std::string>{"CLICOLOR_FORCE=1"}});
  return rows;
}

TEST(fault_table, each_row_keeps_its_status_and_what_each_stream_receives) {
  std::string skipped;
  for (const Row& row : fault_table()) {
    SCOPED_TRACE(row.name);
    const RunResult r =
        run_row(row.args, row.env, row.out, row.err, row.default_sigpipe, row.pipe_room);
    if ((row.out == Stream::zero_writes || row.err == Stream::zero_writes) && r.status == 125) {
      skipped = "writes that return 0: no seccomp filter here";
      continue;
    }
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, row.status);

    std::optional<RunResult> reference;
    auto expect_stream = [&](const Expect& e, const std::string& got, bool out) {
      switch (e.kind) {
        case Expect::nothing:
          EXPECT_EQ(got, "") << (out ? "stdout" : "stderr");
          break;
        case Expect::text:
          EXPECT_EQ(got, e.bytes) << (out ? "stdout" : "stderr");
          break;
        case Expect::reference: {
          if (!reference) {
            reference =
                run_row(row.reference_args.value_or(row.args), row.reference_env.value_or(row.env));
          }
          const std::string& want = out ? reference->out : reference->err;
          EXPECT_FALSE(want.empty()) << "the reference run wrote nothing";
          // Compared whole, but not printed whole: some rows are 128 KiB long.
          EXPECT_TRUE(mask_timestamp(got) == mask_timestamp(want))
              << (out ? "stdout" : "stderr") << " differs from the reference; received "
              << got.size() << " bytes, expected " << want.size() << ": "
              << ::testing::PrintToString(got.substr(0, 400));
          break;
        }
      }
    };
    expect_stream(row.expect_out, r.out, true);
    expect_stream(row.expect_err, r.err, false);
    if (row.check) row.check(r);
  }
  // Shown as skipped, so that the rows left out are not forgotten.
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace quill_rig::testing
