// command_line.h - the frame of a program of subcommands, shared by `lumiro`
// (cli/) and the developer tool `lumiro-dev` (tools/dev/): the version and
// help flags, one subcommand required and its options after its name, a
// parse error as "PROGRAM COMMAND: PROBLEM" with where to read more, and the
// exit statuses of commands.h.
#ifndef LUMIRO_CLI_COMMAND_LINE_H
#define LUMIRO_CLI_COMMAND_LINE_H

#include <map>
#include <string>

#include "cli/commands.h"

namespace CLI {
class App;
}

namespace lumiro::cli {

// Declares the program-wide flags of `program` (-V/--version, -h/--help)
// and its rules; `footer` ends its --help.
void SetUpProgram(CLI::App& program, const char* footer);

// Parses the arguments and runs the subcommand given, one of `commands`
// (by name, as declared on `program`).  Without arguments the help goes to
// standard error, status 2; help and version exit 0; a parse error is a
// usage error, status 2.
int RunProgram(CLI::App& program, const std::map<std::string, CommandRun>& commands, int argc,
               char** argv);

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_COMMAND_LINE_H
