// Test helper: ends in report_and_exit, as the program does after a parse.
//
//   report_probe help|error ARGUMENT [always|never]
//
// reports a styled text that quotes ARGUMENT back, with the colour choice
// given (automatic when there is none).
#include <span>
#include <string_view>

#include "base/process.h"
#include "term/report_and_exit.h"

int main(int argc, char** argv) {
  using namespace quill_rig::term;
  // Prepared as the program is: the broken-pipe signal ignored.
  quill_rig::prepare_process();
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
  if (args.size() < 3) {
    return 64;
  }
  Report report{std::string_view(args[1]) == "help" ? Report::Kind::help : Report::Kind::error,
                {},
                ColorChoice::automatic};
  if (args.size() > 3) {
    report.color = std::string_view(args[3]) == "always" ? ColorChoice::always : ColorChoice::never;
  }
  report.text.push(Style::error, "error:").push(" unrecognized subcommand '");
  report.text.push(Style::invalid, args[2]).push("'\n");
  report_and_exit(report);
}
