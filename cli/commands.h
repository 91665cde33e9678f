// commands.h - the subcommands of the `lumiro` command, and the exit
// statuses of every command of `lumiro` and `lumiro-dev`.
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

#include <array>
#include <functional>
#include <string_view>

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
CommandRun AddImportCommand(CLI::App& lumiro);

// The commands of the developer tool `lumiro-dev` (tools/dev/), which link
// the trainers and FreeType and run peer engines; `lumiro NAME` points to
// `lumiro-dev NAME` for each.
inline constexpr std::array<std::string_view, 4> kDeveloperCommands = {"eval", "train", "test",
                                                                       "render"};

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_COMMANDS_H
