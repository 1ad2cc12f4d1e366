// quill_rig: the entry, the top-level task and the dispatch.
#include <exception>
#include <span>
#include <string_view>
#include <vector>

#include "base/exit_status.h"
#include "base/process.h"
#include "base/std_stream.h"
#include "cli/error.h"
#include "cli/help.h"
#include "cli/parse.h"
#include "command_tree.h"
#include "exec/abnormal_stop.h"
#include "exec/executor.h"
#include "log/sink.h"
#include "stop/report.h"
#include "term/report_and_exit.h"

namespace quill_rig {
namespace {
using exec::abnormal_stop;
exec::Task<> top_level_task(std::span<char* const> argv) {
  if (auto error = log::install_event_log_sink()) {
    co_await abnormal_stop("Unable to install global subscriber: " + error->describe());
  }

  const cli::ParseOutcome outcome = [argv] {
    cli::Command tree = declare_command_tree();
    const std::vector<std::string_view> args(argv.begin(), argv.end());
    return cli::parse(tree, args);
  }();  // the argument list goes right after the parse, then the tree
  if (const auto* help = std::get_if<cli::HelpRequest>(&outcome)) {
    term::report_and_exit(cli::help_report(*help));
  }
  if (const auto* error = std::get_if<cli::CliError>(&outcome)) {
    term::report_and_exit(cli::error_report(*error));
  }
  const cli::ParseResult& result = std::get<cli::ParseResult>(outcome);

  if (result.subcommand_name() == std::string_view("bench")) {
    QUILL_RIG_EVENT(log::LogLevel::INFO, "quill_rig", "some bench run");
    co_return;
  }
  co_await abnormal_stop("not yet implemented");
}

int run(std::span<char* const> argv) {
  exec::RunStatus status;
  {
    exec::Executor::Builder settings;
    auto created = settings.enable_all().build();
    if (!created.executor) {
      report_abnormal_stop(std::string("failed to create the executor: ") +
                               std::string(error_description(created.error)),
                           QUILL_RIG_HERE);
      return kExitAbnormal;
    }
    status = created.executor->block_on(top_level_task(argv));
  }  // the executor is torn down, then its settings released
  if (status == exec::RunStatus::stalled) {
    report_abnormal_stop("a task waited, but this executor has nothing to wait on", QUILL_RIG_HERE);
  }
  // Standard output is unbuffered: what was written is out, and nothing is left to flush.
  return status == exec::RunStatus::completed ? kExitSuccess : kExitAbnormal;
}

}  // namespace
}  // namespace quill_rig

int main(int argc, char** argv) {
  quill_rig::prepare_process();
  try {
    return quill_rig::run({argv, static_cast<std::size_t>(argc)});
  } catch (const std::exception& e) {
    // Nothing throws on purpose; an exception here is a failure nobody expected.
    quill_rig::report_abnormal_stop(e.what(), QUILL_RIG_HERE);
    return quill_rig::kExitAbnormal;
  }
}
