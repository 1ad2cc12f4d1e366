#include "cli/parse.h"

#include <vector>

#include "base/utf8.h"
#include "cli/invocation_name.h"
#include "cli/suggest.h"
#include "cli/usage.h"

namespace quill_rig::cli {

namespace {

// An error of `kind` in `command`, shown with `usage`; the caller fills in
// the offending text.
CliError error_in(const Command& command, ErrorKind kind, UsageLine usage) {
  CliError error;
  error.kind = kind;
  error.usage = std::move(usage);
  error.help_hint = command.help_hint();
  return error;
}

CliError unexpected_argument(const Command& command, std::string argument) {
  CliError error = error_in(command, ErrorKind::unexpected_argument, usage_line(command));
  error.argument = std::move(argument);
  return error;
}

// The flag of `command` whose long name `name` resembles most, if any.
const Flag* most_similar_flag(const Command& command, std::string_view name) {
  std::vector<std::string_view> names;
  for (const Flag& flag : command.flags())
    names.push_back(flag.long_name);
  const std::vector<std::string> similar = suggest(name, names);
  if (similar.empty()) return nullptr;
  for (const Flag& flag : command.flags()) {
    if (flag.long_name == similar.back()) return &flag;  // the most similar comes last
  }
  return nullptr;
}

// `--name` or `--name=value`, given as the text after the dashes.
ParseOutcome long_option(const Command& command, std::string_view option) {
  const std::size_t eq = option.find('=');
  const std::string_view name = option.substr(0, eq);
  for (const Flag& flag : command.flags()) {
    if (flag.long_name != name) continue;
    if (eq == std::string_view::npos) return HelpRequest{command};
    CliError error =
        error_in(command, ErrorKind::unexpected_value, marked_usage_line(command, flag));
    error.argument = long_form(flag.long_name);
    error.value = option.substr(eq + 1);
    return error;
  }

  const Flag* similar = most_similar_flag(command, name);
  if (!similar) return unexpected_argument(command, long_form(name));
  CliError error =
      error_in(command, ErrorKind::unexpected_argument, marked_usage_line(command, *similar));
  error.argument = long_form(name);
  error.suggested_argument = long_form(similar->long_name);
  return error;
}

// A cluster of short options, given as the text after the dash. Every flag is
// a help flag, so the first character decides.
ParseOutcome short_cluster(const Command& command, std::string_view cluster) {
  const utf8::Decoded first = utf8::decode_one(cluster);
  if (!first.valid) return unexpected_argument(command, "-" + std::string(cluster));
  for (const Flag& flag : command.flags()) {
    if (static_cast<char32_t>(static_cast<unsigned char>(flag.short_name)) == first.scalar) {
      return HelpRequest{command};
    }
  }
  return unexpected_argument(command, "-" + std::string(cluster.substr(0, first.length)));
}

// A word in the place of a value, which no command takes.
CliError unexpected_word(Command& command, std::string_view word, bool values_only) {
  if (values_only && command.find_subcommand(word)) {
    CliError error = unexpected_argument(command, std::string(word));
    error.tips.push_back(Tip::remove_escape);
    return error;
  }
  if (command.subcommands().empty()) return unexpected_argument(command, std::string(word));

  CliError error = error_in(command, ErrorKind::unrecognized_subcommand, usage_line(command));
  error.subcommand = word;
  std::vector<std::string_view> names;
  names.reserve(command.subcommands().size());
  for (const Command& sub : command.subcommands())
    names.push_back(sub.name());
  error.suggested_subcommands = suggest(error.subcommand, names);
  if (!error.suggested_subcommands.empty()) error.tips.push_back(Tip::pass_as_value);
  return error;
}

// The `help` subcommand of `command`: each name leads one subcommand further.
ParseOutcome help_walk(const Command& command, std::span<const std::string_view> names) {
  // The walk completes and names the commands it reaches on a copy, leaving
  // the tree as the parse found it.
  Command copy = command;
  Command* current = &copy;
  for (std::string_view name : names) {
    Command* sub = current->find_subcommand(name);
    if (!sub) {
      CliError error = error_in(*current, ErrorKind::unrecognized_subcommand, usage_line(*current));
      error.subcommand = name;
      return error;
    }
    current = &current->enter(*sub);
  }
  return HelpRequest{std::move(*current)};
}

// The parse proper: errors hold the offending text as raw bytes.
ParseOutcome parse_words(Command& root, std::span<const std::string_view> args) {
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

}  // namespace

ParseOutcome parse(Command& root, std::span<const std::string_view> args) {
  ParseOutcome outcome = parse_words(root, args);
  // The offending text, as the user should see it: converted here, once,
  // for every kind of error. The suggestions were scored on the raw bytes,
  // which score as their conversion does.
  if (auto* error = std::get_if<CliError>(&outcome)) {
    for (std::string* text : {&error->argument, &error->subcommand, &error->value}) {
      if (!utf8::is_valid(*text)) *text = utf8::to_lossy(*text);
    }
  }
  return outcome;
}

}  // namespace quill_rig::cli
