// main.cc - the `lumiro` command: declares the subcommands on one CLI11
// application, parses the arguments and hands over to the subcommand given.
#include <cstdio>
#include <map>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/commands.h"

namespace {

constexpr const char* kFooter =
    "'lumiro COMMAND --help' describes a command's options.\n"
    "\n"
    "Examples:\n"
    "  lumiro recognize scan.png                 the page's text on standard output\n"
    "  lumiro recognize -o book.txt p1.tif p2.pdf  the pages' texts, one after another\n"
    "  lumiro recognize --format hocr --outdir out *.png\n"
    "  lumiro eval pages/*.bmp\n"
    "\n"
    "Exit status: 0 every page read; 1 a page failed to be recognised; 2 usage\n"
    "error or an input that cannot be read or decoded.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace lumiro::cli;
  CLI::App app("Lumiro reads printed pages set in a Times-like typeface.", "lumiro");
  app.set_version_flag("-V,--version", std::string("lumiro ") + LUMIRO_VERSION,
                       "show the version and exit");
  app.set_help_flag("-h,--help", "show this help and exit");
  app.require_subcommand(1);
  app.footer(kFooter);
  // Options of the subcommands only after the subcommand's name.
  app.fallthrough(false);

  std::map<std::string, CommandRun> commands;
  commands["recognize"] = AddRecognizeCommand(app);
  commands["train"] = AddTrainCommand(app);
  commands["test"] = AddTestCommand(app);
  commands["render"] = AddRenderCommand(app);
  commands["eval"] = AddEvalCommand(app);
  commands["import"] = AddImportCommand(app);

  // "lumiro recognize: PROBLEM" and where to read more.
  app.failure_message([](const CLI::App* lumiro, const CLI::Error& e) {
    std::string name = "lumiro";
    for (const CLI::App* sub : lumiro->get_subcommands()) name += " " + sub->get_name();
    return name + ": " + e.what() + "\nRun '" + name + " --help' for more information.\n";
  });
  if (argc < 2) {
    std::fputs(app.help().c_str(), stderr);
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version exit 0; every parse error is a usage error.
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }
  return commands.at(app.get_subcommands().front()->get_name())();
}
