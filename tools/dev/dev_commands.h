// dev_commands.h - the subcommands of the developer tool `lumiro-dev`:
// training, measuring and rendering, which link the trainers and FreeType
// and run peer engines, kept out of the installed `lumiro`.
//
// As cli/commands.h's: each declares its options on the `lumiro-dev` CLI11
// application and returns the function that runs it once the arguments are
// parsed, whose result is the exit status (0, 1 or 2, as for `lumiro`).
// Their names are cli/commands.h's kDeveloperCommands.
#ifndef LUMIRO_TOOLS_DEV_DEV_COMMANDS_H
#define LUMIRO_TOOLS_DEV_DEV_COMMANDS_H

#include "cli/commands.h"

namespace lumiro::cli {

CommandRun AddEvalCommand(CLI::App& dev);
CommandRun AddTrainCommand(CLI::App& dev);
CommandRun AddTestCommand(CLI::App& dev);
CommandRun AddRenderCommand(CLI::App& dev);

}  // namespace lumiro::cli

#endif  // LUMIRO_TOOLS_DEV_DEV_COMMANDS_H
