// commands.h - the subcommands of the `lumiro` command.
//
// Each subcommand parses its own arguments (argv[0] is the subcommand's
// name) and returns the process's exit status:
//   0  success
//   1  the recognition (or the work asked for) ran and failed
//   2  usage error, or an input file that cannot be read or imported
#ifndef LUMIRO_CLI_COMMANDS_H
#define LUMIRO_CLI_COMMANDS_H

#include <span>
#include <string>

namespace lumiro::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunRecognize(std::span<char*> args);
int RunTrain(std::span<char*> args);
int RunTest(std::span<char*> args);
int RunRender(std::span<char*> args);
int RunEval(std::span<char*> args);
int RunImport(std::span<char*> args);

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_COMMANDS_H
