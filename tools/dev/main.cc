// main.cc - `lumiro-dev`, the developer tool beside the product `lumiro`:
// renders pages with their truth, trains and tests the networks, and
// measures Lumiro (and peer engines) on pages with their truth.  Built in
// the source tree (build/tools/lumiro-dev), never installed.
#include <map>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "tools/dev/dev_commands.h"

namespace {

constexpr const char* kFooter =
    "'lumiro-dev COMMAND --help' describes a command's options.\n"
    "\n"
    "lumiro-dev is built beside lumiro and is not installed: it reads the\n"
    "training and evaluation texts of the source tree (data/texts) and the\n"
    "weights the build copies beside the programs (build/share/lumiro).\n"
    "\n"
    "Examples:\n"
    "  lumiro-dev render -o pages                  the evaluation pages and their truth\n"
    "  lumiro-dev eval pages/*.bmp                 Lumiro's error rates on them\n"
    "  lumiro-dev eval --reading adaptive --compare ocrad,tesseract pages/*.bmp\n"
    "  lumiro-dev train -o data/weights.nn         the shipped weights, again\n"
    "  lumiro-dev test data/weights.nn             accuracy per class, confusions\n"
    "\n"
    "Exit status: 0 success; 1 the work ran and failed (a page not recognised\n"
    "or without truth, a save that failed); 2 usage error, an input that\n"
    "cannot be read, or a peer engine that is not installed.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace lumiro::cli;
  CLI::App app("lumiro-dev renders, trains and measures: Lumiro's developer tool.", "lumiro-dev");
  SetUpProgram(app, kFooter);
  std::map<std::string, CommandRun> commands;
  commands["render"] = AddRenderCommand(app);
  commands["train"] = AddTrainCommand(app);
  commands["test"] = AddTestCommand(app);
  commands["eval"] = AddEvalCommand(app);
  return RunProgram(app, commands, argc, argv);
}
