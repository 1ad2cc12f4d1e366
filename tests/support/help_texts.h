// The help texts of the program's command tree, byte for byte, and the
// error messages of the two commonest typos and of an escaped subcommand.
// Each help text is written once, coloured as a terminal gets it; `plain()`
// of it is the text without colour. It takes the display name its usage line
// starts with: "quill_rig" (or the invocation name) for the root,
// "quill_rig bench" (or "bench" alone without an invocation name) for
// `bench`, and so on.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quill_rig::testing {

// `text` without its SGR sequences (ESC [ digits and semicolons, then m),
// the only escapes help and errors use. Written here rather than taken from
// term::strip, so that the plain expectation does not come from the code
// under test.
inline std::string plain(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\x1b[") == 0) {
      const std::size_t end = text.find_first_not_of("0123456789;", i + 2);
      if (end != std::string_view::npos && text[end] == 'm') {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

inline std::string root_help(std::string_view name) {
  return "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1m" + std::string(name) +
         "\x1b[0m [COMMAND]\n"
         "\n"
         "\x1b[1m\x1b[4mCommands:\x1b[0m\n"
         "  \x1b[1mbench\x1b[0m  \n"
         "  \x1b[1mhelp\x1b[0m   Print this message or the help of the given subcommand(s)\n"
         "\n"
         "\x1b[1m\x1b[4mOptions:\x1b[0m\n"
         "  \x1b[1m-h\x1b[0m, \x1b[1m--help\x1b[0m  Print help\n";
}

inline std::string bench_help(std::string_view name) {
  return "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1m" + std::string(name) +
         "\x1b[0m\n"
         "\n"
         "\x1b[1m\x1b[4mOptions:\x1b[0m\n"
         "  \x1b[1m-h\x1b[0m, \x1b[1m--help\x1b[0m  Print help\n";
}

// The built-in help command's, the same in every tree.
inline std::string help_help(std::string_view name) {
  return "Print this message or the help of the given subcommand(s)\n"
         "\n"
         "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1m" +
         std::string(name) +
         "\x1b[0m [COMMAND]...\n"
         "\n"
         "\x1b[1m\x1b[4mArguments:\x1b[0m\n"
         "  [COMMAND]...  Print help for the subcommand(s)\n";
}

// Every command of the tree, by the words that lead to it from the root
// (space-separated, none for the root), with its help text. The end-to-end
// tests fail for a command of the tree that has no row here.
struct ExpectedHelp {
  std::string_view path;
  std::string (*text)(std::string_view name);
};
inline constexpr ExpectedHelp kExpectedHelps[] = {
    {"", root_help},
    {"bench", bench_help},
    {"help", help_help},
};

// What `quill_rig bnch`, `quill_rig --hlep` and `quill_rig -- bench` print,
// without colour.
inline constexpr std::string_view kMistypedCommandError =
    "error: unrecognized subcommand 'bnch'\n"
    "\n"
    "  tip: a similar subcommand exists: 'bench'\n"
    "  tip: to pass 'bnch' as a value, use 'quill_rig -- bnch'\n"
    "\n"
    "Usage: quill_rig [COMMAND]\n"
    "\n"
    "For more information, try '--help'.\n";

inline constexpr std::string_view kMistypedOptionError =
    "error: unexpected argument '--hlep' found\n"
    "\n"
    "  tip: a similar argument exists: '--help'\n"
    "\n"
    "Usage: quill_rig --help\n"
    "\n"
    "For more information, try '--help'.\n";

inline constexpr std::string_view kEscapedSubcommandError =
    "error: unexpected argument 'bench' found\n"
    "\n"
    "  tip: subcommand 'bench' exists; to use it, remove the '--' before it\n"
    "\n"
    "Usage: quill_rig [COMMAND]\n"
    "\n"
    "For more information, try '--help'.\n";

// A plain error message: "error: " and `head`, each tip on a line of its own,
// the usage line `usage` (without "Usage: ") and, unless `hint` is empty, the
// line that points to it:
//
//   error_text("unrecognized subcommand 'x'", {}, "quill_rig [COMMAND]")
inline std::string error_text(std::string_view head, std::initializer_list<std::string_view> tips,
                              std::string_view usage, std::string_view hint = "--help") {
  std::string text = "error: " + std::string(head) + "\n\n";
  for (std::string_view tip : tips)
    text.append("  tip: ").append(tip).append("\n");
  if (tips.size() != 0) text.append("\n");
  text.append("Usage: ").append(usage).append("\n");
  if (!hint.empty()) text.append("\nFor more information, try '").append(hint).append("'.\n");
  return text;
}

}  // namespace quill_rig::testing
