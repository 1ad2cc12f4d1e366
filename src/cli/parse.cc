#include "cli/parse.h"

namespace quill_rig::cli {

// Interim: recognises only the command lines the program can run.
ParseOutcome parse(Command& root, std::span<const std::string_view> args) {
  if (!args.empty()) args = args.subspan(1);
  if (args.empty() || (args.size() == 1 && args[0] == "--")) return ParseResult();
  for (const Command& sub : root.subcommands()) {
    if (args[0] == sub.name() && (args.size() == 1 || (args.size() == 2 && args[1] == "--"))) {
      return ParseResult(sub.name());
    }
  }
  term::Report report{term::Report::Kind::error, {}, term::ColorChoice::automatic};
  report.text.push("error: this command line is not supported yet\n");
  return report;
}

}  // namespace quill_rig::cli
