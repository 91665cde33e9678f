// commands.h - the subcommands of the `lumiro` command.
//
// Each subcommand declares its options on the `lumiro` CLI11 application
// (AddXCommand, bound to settings the returned function owns); once the
// arguments are parsed, main calls the function of the subcommand given,
// which runs it and returns the process's exit status:
//   0  success (every page read)
//   1  the recognition (or the work asked for) ran and failed
//   2  usage error, or an input file that cannot be read or decoded
#ifndef LUMIRO_CLI_COMMANDS_H
#define LUMIRO_CLI_COMMANDS_H

#include <functional>

namespace CLI {
class App;
}

namespace lumiro::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs a parsed subcommand; returns the exit status.
using CommandRun = std::function<int()>;

CommandRun AddRecognizeCommand(CLI::App& lumiro);
CommandRun AddTrainCommand(CLI::App& lumiro);
CommandRun AddTestCommand(CLI::App& lumiro);
CommandRun AddRenderCommand(CLI::App& lumiro);
CommandRun AddEvalCommand(CLI::App& lumiro);
CommandRun AddImportCommand(CLI::App& lumiro);

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_COMMANDS_H
