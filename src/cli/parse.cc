#include "cli/parse.h"

#include <vector>

#include "base/utf8.h"
#include "cli/error.h"
#include "cli/help.h"
#include "cli/invocation_name.h"
#include "cli/suggest.h"

namespace quill_rig::cli {

namespace {

term::Report help_report(const Command& command) {
  return {term::Report::Kind::help, help_text(command), term::ColorChoice::automatic};
}

term::Report error_report(const CliError& error) {
  return {term::Report::Kind::error, message(error), error.color};
}

// `--name` or `--name=value`, given as the text after the dashes.
term::Report long_option(const Command& command, std::string_view option) {
  const std::size_t eq = option.find('=');
  const std::string_view name = option.substr(0, eq);
  for (const Flag& flag : command.flags()) {
    if (flag.long_name != name) continue;
    if (eq == std::string_view::npos) return help_report(command);
    return error_report(unexpected_value(command, flag, utf8::to_lossy(option.substr(eq + 1))));
  }

  const std::string shown = utf8::to_lossy(name);
  std::vector<std::string_view> names;
  for (const Flag& flag : command.flags())
    names.push_back(flag.long_name);
  const std::vector<std::string_view> similar = suggest(shown, names);
  if (!similar.empty()) {
    for (const Flag& flag : command.flags()) {
      if (flag.long_name == similar.back()) {
        return error_report(unexpected_argument(command, "--" + shown, flag));
      }
    }
  }
  return error_report(unexpected_argument(command, "--" + shown));
}

// A cluster of short options, given as the text after the dash. Every flag is
// a help flag, so the first character decides.
term::Report short_cluster(const Command& command, std::string_view cluster) {
  const utf8::Decoded first = utf8::decode_one(cluster);
  if (!first.valid)
    return error_report(unexpected_argument(command, "-" + utf8::to_lossy(cluster)));
  for (const Flag& flag : command.flags()) {
    if (static_cast<char32_t>(static_cast<unsigned char>(flag.short_name)) == first.scalar) {
      return help_report(command);
    }
  }
  std::string shown = "-";
  shown.append(cluster.substr(0, first.length));
  return error_report(unexpected_argument(command, std::move(shown)));
}

// A word in the place of a value, which no command takes.
term::Report unexpected_word(Command& command, std::string_view word, bool values_only) {
  if (values_only && command.find_subcommand(word)) {
    return error_report(escaped_subcommand(command, std::string(word)));
  }
  std::string shown = utf8::to_lossy(word);
  std::vector<std::string_view> names;
  names.reserve(command.subcommands().size());
  for (const Command& sub : command.subcommands())
    names.push_back(sub.name());
  const std::vector<std::string_view> similar = suggest(shown, names);
  if (!similar.empty()) {
    return error_report(unrecognized_subcommand(
        command, std::move(shown), std::vector<std::string>(similar.begin(), similar.end())));
  }
  if (!command.subcommands().empty()) {
    return error_report(unrecognized_subcommand(command, std::move(shown)));
  }
  return error_report(unexpected_argument(command, std::move(shown)));
}

// The `help` subcommand of `command`: each name leads one subcommand further.
term::Report help_walk(const Command& command, std::span<const std::string_view> names) {
  // The walk completes and names the commands it reaches on a copy, leaving
  // the tree as the parse found it.
  Command copy = command;
  Command* current = &copy;
  for (std::string_view name : names) {
    Command* sub = current->find_subcommand(name);
    if (!sub) return error_report(unrecognized_subcommand(*current, utf8::to_lossy(name)));
    current = &current->enter(*sub);
  }
  return help_report(*current);
}

}  // namespace

ParseOutcome parse(Command& root, std::span<const std::string_view> args) {
  std::optional<std::string_view> invocation;
  if (!args.empty()) {
    invocation = invocation_name(args.front());
    args = args.subspan(1);
  }
  root.complete();
  root.set_invocation_name(invocation);

  Command* command = &root;
  std::optional<std::string_view> chosen;
  bool values_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    if (!values_only) {
      if (Command* sub = command->find_subcommand(word)) {
        if (sub->is_help_command()) return help_walk(*command, args.subspan(i + 1));
        if (!chosen) chosen = sub->name();
        command = &command->enter(*sub);
        continue;
      }
      if (word == "--") {
        values_only = true;
        continue;
      }
      if (word.starts_with("--")) return long_option(*command, word.substr(2));
      if (word.size() > 1 && word.front() == '-') return short_cluster(*command, word.substr(1));
    }
    return unexpected_word(*command, word, values_only);
  }
  return chosen ? ParseResult(*chosen) : ParseResult();
}

}  // namespace quill_rig::cli
