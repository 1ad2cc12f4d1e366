#include "term/color_choice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <string>

namespace quill_rig::term {
namespace {

// The colour variables of an environment given as "NAME=value" entries.
ColorEnv env_of(std::initializer_list<std::string_view> entries) {
  ColorEnv env;
  for (std::string_view e : entries) {
    // Splits at the first '='. An entry must have one: for "CI" alone, npos + 1 wraps to 0 and the
    // value would come out as "CI". The values are views into the entries, here string literals,
    // which outlive the table.
    const std::size_t eq = e.find('=');
    const std::string_view name = e.substr(0, eq), value = e.substr(eq + 1);
    if (name == "CLICOLOR_FORCE") {
      env.clicolor_force = value;
    }
    if (name == "NO_COLOR") {
      env.no_color = value;
    }
    if (name == "CLICOLOR") {
      env.clicolor = value;
    }
    if (name == "TERM") {
      env.term = value;
    }
    if (name == "CI") {
      env.ci = value;
    }
  }
  return env;
}

TEST(color_choice, automatic_follows_the_variables_and_the_terminal) {
  struct Case {
    ColorEnv env;
    bool on_terminal;   // the decision for a terminal
    bool off_terminal;  // the decision for a file or pipe
  };
  const Case cases[] = {
      // Nothing set: a terminal without TERM gets no colour.
      {env_of({}), false, false},
      {env_of({"TERM=xterm-256color"}), true, false},
      {env_of({"TERM="}), true, false},
      {env_of({"TERM=dumb"}), false, false},
      {env_of({"TERM=dumb "}), true, false},  // raw bytes: only exactly "dumb" counts
      {env_of({"TERM=DUMB"}), true, false},
      {env_of({"CLICOLOR=1"}), true, false},
      {env_of({"CLICOLOR="}), true, false},
      {env_of({"CLICOLOR=0"}), false, false},
      {env_of({"CLICOLOR=00"}), true, false},
      {env_of({"CLICOLOR=0", "TERM=xterm"}), false, false},
      {env_of({"CLICOLOR=1", "TERM=dumb"}), true, false},
      {env_of({"TERM=dumb", "CI=true"}), true, false},
      {env_of({"CI="}), true, false},
      {env_of({"NO_COLOR=1", "TERM=xterm"}), false, false},
      {env_of({"NO_COLOR=", "TERM=xterm"}), true, false},
      {env_of({"NO_COLOR=0", "TERM=xterm"}), false, false},
      {env_of({"NO_COLOR=1", "CLICOLOR=1", "CI=true"}), false, false},
      // Forcing wins over everything, terminal or not.
      {env_of({"CLICOLOR_FORCE=1"}), true, true},
      {env_of({"CLICOLOR_FORCE="}), true, true},
      {env_of({"CLICOLOR_FORCE=yes", "NO_COLOR=1", "CLICOLOR=0", "TERM=dumb"}), true, true},
      {env_of({"CLICOLOR_FORCE=0"}), false, false},
      {env_of({"CLICOLOR_FORCE=0", "TERM=xterm"}), true, false},
      {env_of({"CLICOLOR_FORCE=0", "NO_COLOR=1", "TERM=xterm"}), false, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Names the row in a failure message, since both expectations below read the same for all
    // rows.
    SCOPED_TRACE(i);
    EXPECT_EQ(automatic_color(cases[i].env, true), cases[i].on_terminal);
    EXPECT_EQ(automatic_color(cases[i].env, false), cases[i].off_terminal);
  }
}

// Sets exactly the colour variables given, for the rest of a test.
class ColorVariables {
 public:
  // Clears all five variables before setting the given ones, so that a test sees the same
  // environment whatever the shell or build machine had set.
  explicit ColorVariables(std::initializer_list<std::pair<const char*, const char*>> set) {
    for (const char* name : kNames) {
      if (const char* old = ::getenv(name)) {
        // Stored as a std::string copy, because the unsetenv that follows may invalidate the
        // pointer from getenv.
        saved_.emplace_back(name, old);
      }
      ::unsetenv(name);
    }
    for (auto [name, value] : set) {
      ::setenv(name, value, 1);
    }
  }
  // Unsets everything first: a variable that was absent before the test has no entry in `saved_`
  // and must end up absent again, not left at the test's value.
  ~ColorVariables() {
    for (const char* name : kNames) {
      ::unsetenv(name);
    }
    for (const auto& [name, value] : saved_) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }

 private:
  // Has to cover the names that from_process reads and those that tests set; a name missing here
  // would be neither cleared nor restored.
  static constexpr std::array kNames = {"CLICOLOR_FORCE", "NO_COLOR", "CLICOLOR", "TERM", "CI"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

// The views in `env` point into the environment, so they are compared while `vars` still holds it
// unchanged.
TEST(color_choice, reads_the_process_environment) {
  ColorVariables vars({{"CLICOLOR_FORCE", ""}, {"TERM", "dumb"}, {"CI", "true"}});
  ColorEnv env = ColorEnv::from_process();
  EXPECT_EQ(env.clicolor_force, "");
  EXPECT_EQ(env.no_color, std::nullopt);
  EXPECT_EQ(env.clicolor, std::nullopt);
  EXPECT_EQ(env.term, "dumb");
  EXPECT_EQ(env.ci, "true");
}

// Owns both ends and closes them on destruction. No window size is given to openpty, which does no
// harm, since is_terminal looks at whether the request succeeds and not at the size returned.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty() { EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
};

TEST(color_choice, a_pseudo_terminal_is_a_terminal_and_nothing_else_is) {
  Pty pty;
  EXPECT_TRUE(is_terminal(pty.slave));
  EXPECT_TRUE(is_terminal(pty.master));

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  EXPECT_FALSE(is_terminal(pipe_fds[1]));
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  EXPECT_FALSE(is_terminal(pipe_fds[1]));  // closed

  // A character device like a terminal, but one that refuses the window-size request.
  const int null = ::open("/dev/null", O_WRONLY);
  EXPECT_FALSE(is_terminal(null));
  ::close(null);
}

// The decision for descriptor `fd` while a pseudo-terminal (or, with
// `terminal` false, /dev/null) stands in for it.
bool decide_on(int fd, bool terminal, ColorChoice choice) {
  Pty pty;
  const int stand_in = terminal ? pty.slave : ::open("/dev/null", O_WRONLY);
  const int saved = ::dup(fd);
  ::dup2(stand_in, fd);
  // Nothing may be reported between here and the restore: it would go to the stand-in.
  const bool color = color_decision(choice, fd);
  ::dup2(saved, fd);
  ::close(saved);
  // The slave end belongs to `pty`, whose destructor closes it; the descriptor opened for
  // /dev/null has no other owner.
  if (!terminal) {
    ::close(stand_in);
  }
  return color;
}

// The terminal is asked about again after /dev/null, so an answer remembered from an earlier call
// would show up as a failure. Each block scopes its variables, which are restored before the next
// block sets its own.
TEST(color_choice, the_decision_asks_the_stream_itself_each_time) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    SCOPED_TRACE(fd);
    {
      ColorVariables vars({{"TERM", "xterm"}});
      EXPECT_TRUE(decide_on(fd, true, ColorChoice::automatic));
      EXPECT_FALSE(decide_on(fd, false, ColorChoice::automatic));
      EXPECT_TRUE(decide_on(fd, true, ColorChoice::automatic));
      EXPECT_FALSE(decide_on(fd, true, ColorChoice::never));
      EXPECT_TRUE(decide_on(fd, false, ColorChoice::always));
    }
    {
      ColorVariables vars({{"TERM", "xterm"}, {"NO_COLOR", "1"}});
      EXPECT_FALSE(decide_on(fd, true, ColorChoice::automatic));
    }
    {
      ColorVariables vars({{"CLICOLOR_FORCE", "1"}});
      EXPECT_TRUE(decide_on(fd, false, ColorChoice::automatic));
      EXPECT_FALSE(decide_on(fd, false, ColorChoice::never));
    }
    {
      // Off a terminal the decision reads CLICOLOR_FORCE alone; on one, all.
      ColorVariables vars({{"CLICOLOR_FORCE", ""}, {"NO_COLOR", "1"}, {"TERM", "dumb"}});
      EXPECT_TRUE(decide_on(fd, false, ColorChoice::automatic));
      EXPECT_TRUE(decide_on(fd, true, ColorChoice::automatic));
    }
    {
      ColorVariables vars({{"CLICOLOR_FORCE", "0"}, {"CLICOLOR", "1"}});
      // "0" does not force colour, so off a terminal the answer is no. On one, TERM is unset, but
      // CLICOLOR is set and not "0", which is enough.
      EXPECT_FALSE(decide_on(fd, false, ColorChoice::automatic));
      EXPECT_TRUE(decide_on(fd, true, ColorChoice::automatic));
    }
    {
      ColorVariables vars({});
      EXPECT_FALSE(decide_on(fd, true, ColorChoice::automatic));
    }
  }
}

}  // namespace
}  // namespace quill_rig::term
