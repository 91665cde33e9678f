// command_line.cc - the version and help flags, the parse and the dispatch.
#include "cli/command_line.h"

#include <cstdio>

#include <CLI/CLI.hpp>

namespace lumiro::cli {

void SetUpProgram(CLI::App& program, const char* footer) {
  program.set_version_flag("-V,--version", program.get_name() + " " + LUMIRO_VERSION,
                           "show the version and exit");
  program.set_help_flag("-h,--help", "show this help and exit");
  program.require_subcommand(1);
  program.footer(footer);
  // Options of the subcommands only after the subcommand's name.
  program.fallthrough(false);
  // "lumiro recognize: PROBLEM" and where to read more.
  program.failure_message([](const CLI::App* app, const CLI::Error& e) {
    std::string name = app->get_name();
    for (const CLI::App* sub : app->get_subcommands()) name += " " + sub->get_name();
    return name + ": " + e.what() + "\nRun '" + name + " --help' for more information.\n";
  });
}

int RunProgram(CLI::App& program, const std::map<std::string, CommandRun>& commands, int argc,
               char** argv) {
  if (argc < 2) {
    std::fputs(program.help().c_str(), stderr);
    return kExitUsage;
  }
  try {
    program.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version exit 0; every parse error is a usage error.
    return program.exit(e) == 0 ? kExitOk : kExitUsage;
  }
  return commands.at(program.get_subcommands().front()->get_name())();
}

}  // namespace lumiro::cli
