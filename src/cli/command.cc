/*
 * Builds a tree of commands held by value and completes it step by step. Subcommands are declared
 * first; completing a command then appends the built-in help command and makes its help flag
 * visible. Entering a child completes it and derives its path from the parent's, so the parent's
 * path must be set before that.
 */
#include "cli/command.h"

namespace quill_rig::cli {

namespace {

// Static storage matters: the help command keeps only a span over this array.
constexpr Positional kHelpCommandArgs[] = {
    {"COMMAND", "Print help for the subcommand(s)", /*multiple=*/true},
};

}  // namespace

std::string long_form(std::string_view name) {
  return std::string("--").append(name);
}

std::string Positional::rendering() const {
  std::string out;
  // The 5 covers two brackets and three dots: "COMMAND" needs 7 + 5 = 12.
  out.reserve(value_name.size() + 5);
  out.append("[").append(value_name).append("]");
  if (multiple) out.append("...");
  return out;
}

Command& Command::subcommand(Command sub) {
  sub.display_order_ = static_cast<int>(subcommands_.size());
  // Room for the `help` subcommand that completion appends, so that a tree
  // with one subcommand allocates once.
  if (subcommands_.empty()) subcommands_.reserve(2);
  subcommands_.push_back(std::move(sub));
  return *this;
}

std::span<const Flag> Command::flags() const {
  if (!complete_ || help_flag_disabled_) return {};
  return {&kHelpFlag, 1};
}

void Command::complete() {
  if (complete_) return;
  if (!subcommands_.empty()) {
    Command help("help");
    help.about("Print this message or the help of the given subcommand(s)").disable_help_flag();
    help.positionals_ = kHelpCommandArgs;
    help.is_help_command_ = true;
    subcommands_.push_back(std::move(help));  // appended directly: no display order
  }
  complete_ = true;
}

// The result points into the vector, so a later append, also the one in complete(), may invalidate
// it.
Command* Command::find_subcommand(std::string_view word) {
  for (Command& sub : subcommands_) {
    if (sub.name_ == word) return &sub;
  }
  return nullptr;
}

Command& Command::enter(Command& sub) {
  sub.complete();
  if (path_.empty()) {
    sub.path_.clear();  // shows its own name
  } else {
    sub.path_.reserve(path_.size() + 1 + sub.name_.size());
    sub.path_.assign(path_).append(" ").append(sub.name_);
  }
  return sub;
}

std::optional<std::string> Command::help_hint() const {
  // Before completion flags() is empty, so the flag gives no hint yet.
  for (const Flag& flag : flags()) {
    if (flag.long_name == kHelpFlag.long_name) return long_form(flag.long_name);
  }
  for (const Command& sub : subcommands_) {
    if (sub.is_help_command_) return std::string(sub.name_);
  }
  return std::nullopt;
}

}  // namespace quill_rig::cli
