// The command tree that the program declares and the parser completes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill_rig::cli {

class Command {
 public:
  explicit Command(std::string_view name) : name_(name) {}

  // Adds a subcommand; display orders follow the order of adding.
  Command& subcommand(Command sub) {
    subcommands_.push_back(std::move(sub));
    return *this;
  }

  std::string_view name() const { return name_; }
  const std::vector<Command>& subcommands() const { return subcommands_; }

 private:
  std::string name_;
  std::vector<Command> subcommands_;
};

}  // namespace quill_rig::cli
