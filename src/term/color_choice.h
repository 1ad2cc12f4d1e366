// The colour decision: whether escape sequences reach an output stream.
//
// A command's colour choice is always, never or automatic. Automatic defers
// to the process-wide choice, and when that is automatic too (it always is
// here), to a test of the colour variables and of whether the stream is a
// terminal, taken afresh every time:
//
//   bool color = color_decision(report.color, STDERR_FILENO);
#pragma once

#include <optional>
#include <string_view>

namespace quill_rig::term {

enum class ColorChoice { automatic, always, never };

// The process-wide colour choice, consulted first when a command's choice is
// automatic. Nothing changes it; it exists so that the decision keeps its
// order (command, process, then the stream) for when something does.
constexpr ColorChoice process_color_choice() {
  return ColorChoice::automatic;
}

// The colour variables, each empty when unset (a variable set to the empty
// string is set). Values are raw bytes.
struct ColorEnv {
  std::optional<std::string_view> clicolor_force;
  std::optional<std::string_view> no_color;
  std::optional<std::string_view> clicolor;
  std::optional<std::string_view> term;
  std::optional<std::string_view> ci;

  // The variables of the process environment, as they are now. The views
  // point into the environment and last until it changes.
  static ColorEnv from_process();
};

// Whether an automatic choice gives colour, given the variables and whether
// the stream is a terminal.
//
// Colour is on when CLICOLOR_FORCE is set to anything but "0" (even for a
// stream that is not a terminal), or when the stream is a terminal, NO_COLOR
// is unset or empty, CLICOLOR is not "0", and TERM is set and not "dumb",
// CLICOLOR is set, or CI is set.
bool automatic_color(const ColorEnv& env, bool is_terminal);

// Whether `fd` is a terminal: a window-size request on it succeeds. The
// request goes straight to the kernel, so nothing in the C library can
// answer it from a cache.
bool is_terminal(int fd);

// The colour decision for output written with `choice` to descriptor `fd`
// (1 for standard output, 2 for standard error). Examines the descriptor and
// the variables it depends on each time it is called: off a terminal, that is
// CLICOLOR_FORCE alone.
bool color_decision(ColorChoice choice, int fd);

}  // namespace quill_rig::term
