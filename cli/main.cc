// main.cc - the `lumiro` command: declares the subcommands on one CLI11
// application, parses the arguments and hands over to the subcommand given.
// The developer commands (eval, train, test, render) are `lumiro-dev`'s.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "platform/write_window.h"

namespace {

constexpr const char* kFooter =
    "'lumiro COMMAND --help' describes a command's options.\n"
    "\n"
    "Examples:\n"
    "  lumiro recognize scan.png                 the page's text on standard output\n"
    "  lumiro recognize -o book.txt p1.tif p2.pdf  the pages' texts, one after another\n"
    "  lumiro recognize --format hocr --outdir out *.png\n"
    "  lumiro import page.bmp work/\n"
    "\n"
    "Training and evaluation (eval, train, test, render) are the developer tool\n"
    "lumiro-dev's, built beside lumiro in a source tree and not installed.\n"
    "\n"
    "Exit status: 0 every page read; 1 a page failed to be recognised; 2 usage\n"
    "error or an input that cannot be read or decoded.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace lumiro::cli;
  // A signal never leaves a temporary or half an append behind, and a file
  // that reaches the size limit fails as any write does.
  lumiro::EndSignalsAfterWriting();
  // `lumiro eval ...` names the tool that has it, rather than an unknown command.
  if (argc >= 2 && std::find(kDeveloperCommands.begin(), kDeveloperCommands.end(),
                             std::string_view(argv[1])) != kDeveloperCommands.end()) {
    std::fprintf(stderr,
                 "lumiro: '%s' is a command of the developer tool: run 'lumiro-dev %s' "
                 "(build/tools/lumiro-dev in a build of the source tree; it is not installed)\n",
                 argv[1], argv[1]);
    return kExitUsage;
  }
  CLI::App app("Lumiro reads printed pages set in a Times-like typeface.", "lumiro");
  SetUpProgram(app, kFooter);
  std::map<std::string, CommandRun> commands;
  commands["recognize"] = AddRecognizeCommand(app);
  commands["import"] = AddImportCommand(app);
  // The last guard: what a command did not turn into a status is named.
  try {
    return RunProgram(app, commands, argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumiro: %s\n", e.what());
    return kExitFailed;
  }
}
