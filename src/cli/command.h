// The command tree: what the program declares and the parser completes.
//
// A program declares its commands by name, with subcommands in display order,
// and hands the root to `parse`, which completes each command when it first
// needs it: every command gets the help flag `-h`/`--help`, and a command with
// subcommands gets the built-in `help` subcommand as its last one.
//
//   Command root("quill_rig");
//   root.subcommand(Command("bench"));
//
// Names and about texts are not copied: they must outlive the tree (string
// literals do). A command word is matched byte for byte against the names.
//
// The library serves what such a tree needs: commands with about texts and
// subcommands, the help flag, and the positional argument of `help`. There are
// no other options, aliases or hidden items.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill_rig::cli {

// An option that takes no value, with both a short and a long form.
struct Flag {
  char short_name;
  std::string_view long_name;  // without the leading "--"
  std::string_view help;
};

// The one flag there is: giving it prints the command's help.
inline constexpr Flag kHelpFlag{'h', "help", "Print help"};

// A long option as written on the command line: "--" and its name.
std::string long_form(std::string_view name);

// An optional positional argument.
struct Positional {
  std::string_view value_name;
  std::string_view help;
  bool multiple;  // takes any number of values

  // "[NAME]", followed by "..." when it repeats.
  std::string rendering() const;
};

// The display order of a subcommand that was not given one when declared.
inline constexpr int kNoDisplayOrder = 999;

class Command {
 public:
  explicit Command(std::string_view name) : name_(name) {}

  Command& about(std::string_view text) {
    about_ = text;
    return *this;
  }
  // Keeps the command from getting the help flag on completion.
  Command& disable_help_flag() {
    help_flag_disabled_ = true;
    return *this;
  }
  // Adds a subcommand, which takes the next display order: 0, 1, ...
  Command& subcommand(Command sub);

  std::string_view name() const { return name_; }
  std::string_view about_text() const { return about_; }
  int display_order() const { return display_order_; }
  const std::vector<Command>& subcommands() const { return subcommands_; }
  std::span<const Positional> positionals() const { return positionals_; }
  // The help flag once the command is complete, unless it was disabled.
  std::span<const Flag> flags() const;
  bool is_help_command() const { return is_help_command_; }

  // Adds the help flag and the `help` subcommand as the command's settings
  // say. Idempotent: a command records that it is complete.
  void complete();

  // The subcommand named exactly `word`, if there is one.
  Command* find_subcommand(std::string_view word);
  // Completes `sub`, one of this command's subcommands, names it after this
  // command's path, and returns it.
  Command& enter(Command& sub);

  // Names the root after the name the program was started under, if any.
  void set_invocation_name(std::optional<std::string_view> name) {
    path_.assign(name.value_or(std::string_view()));
  }
  // The name the command shows in usage lines: for the root, the invocation
  // name, or its own name without one; for a subcommand, its path of words
  // from the invocation name on ("quill_rig bench"), or its own name alone
  // when there is no invocation name.
  std::string_view display_name() const { return path_.empty() ? name_ : path_; }

  // The help option named in the last line of an error message: "--help"
  // with the help flag, else "help" with the `help` subcommand, else none.
  std::optional<std::string> help_hint() const;

 private:
  std::string_view name_;
  std::string_view about_;
  std::span<const Positional> positionals_;
  std::vector<Command> subcommands_;
  std::string path_;
  int display_order_ = kNoDisplayOrder;
  bool help_flag_disabled_ = false;
  bool is_help_command_ = false;
  bool complete_ = false;
};

}  // namespace quill_rig::cli
