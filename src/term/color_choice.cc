/*
 * Settles a colour choice in stages. An explicit always or never returns before the stream or the
 * environment is looked at; an automatic one gathers the terminal test and the variables, then
 * hands them to automatic_color, which works from its arguments alone.
 */
#include "term/color_choice.h"

#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quill_rig::term {

namespace {

// Keeps unset (none) apart from set but empty, which automatic_color treats differently.
std::optional<std::string_view> variable(const char* name) {
  const char* value = ::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string_view(value);
}

}  // namespace

ColorEnv ColorEnv::from_process() {
  return {variable("CLICOLOR_FORCE"), variable("NO_COLOR"), variable("CLICOLOR"), variable("TERM"),
          variable("CI")};
}

bool automatic_color(const ColorEnv& env, bool is_terminal) {
  if (env.clicolor_force && *env.clicolor_force != "0") {
    return true;
  }
  if (!is_terminal) {
    return false;
  }
  if (env.no_color && !env.no_color->empty()) {
    return false;
  }
  if (env.clicolor && *env.clicolor == "0") {
    return false;
  }
  // CLICOLOR and CI count by presence, not value: with TERM=dumb and CI set to nothing, a terminal
  // still gets colour.
  return (env.term && *env.term != "dumb") || env.clicolor || env.ci;
}

bool is_terminal(int fd) {
  struct winsize size;
  // A closed descriptor fails the request too, and so counts as no terminal.
  return ::syscall(SYS_ioctl, fd, TIOCGWINSZ, &size) == 0;
}

bool color_decision(ColorChoice choice, int fd) {
  if (choice == ColorChoice::automatic) {
    choice = process_color_choice();
  }
  switch (choice) {
    case ColorChoice::always:
      return true;
    case ColorChoice::never:
      return false;
    case ColorChoice::automatic:
      break;
  }
  // Each read scans the environment: the variables that only a terminal
  // consults are read for a terminal alone.
  const bool terminal = is_terminal(fd);
  ColorEnv env;
  if (terminal) {
    env = ColorEnv::from_process();
  } else {
    env.clicolor_force = variable("CLICOLOR_FORCE");
  }
  return automatic_color(env, terminal);
}

}  // namespace quill_rig::term
