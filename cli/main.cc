// main.cc - the `lumiro` command: parses the subcommand and hands over.
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "cli/commands.h"

namespace {

struct Command {
  const char* name;
  const char* summary;
  int (*run)(std::span<char*>);
};

constexpr Command kCommands[] = {
    {"recognize", "recognise a page (8-bit BMP or text image file) and print its text",
     lumiro::cli::RunRecognize},
    {"recognise", nullptr, lumiro::cli::RunRecognize},
    {"train", "train the network on rendered pages and save its weights", lumiro::cli::RunTrain},
    {"test", "measure a weights file on rendered samples", lumiro::cli::RunTest},
    {"render", "render evaluation pages with their ground truth", lumiro::cli::RunRender},
    {"eval", "recognise pages and report glyph, character and word error rates",
     lumiro::cli::RunEval},
    {"import", "turn an 8-bit BMP page into the text image file charx.txt", lumiro::cli::RunImport},
};

void PrintHelp() {
  std::printf(
      "Usage: lumiro COMMAND [OPTIONS]\n"
      "Lumiro reads printed pages set in a Times-like typeface.\n\n"
      "Commands:\n");
  for (const Command& c : kCommands) {
    if (c.summary != nullptr) std::printf("  %-10s %s\n", c.name, c.summary);
  }
  std::printf(
      "\n'lumiro COMMAND --help' describes a command's options.\n\n"
      "Exit status: 0 success, 1 the recognition failed, 2 usage error or an\n"
      "input file that cannot be read or imported.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintHelp();
    return lumiro::cli::kExitUsage;
  }
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    PrintHelp();
    return lumiro::cli::kExitOk;
  }
  if (first == "--version" || first == "-V") {
    std::printf("lumiro %s\n", LUMIRO_VERSION);
    return lumiro::cli::kExitOk;
  }
  for (const Command& c : kCommands) {
    if (first == c.name) return c.run(std::span<char*>(argv + 1, static_cast<size_t>(argc - 1)));
  }
  std::fprintf(stderr, "lumiro: unknown command '%s'; try 'lumiro --help'\n", argv[1]);
  return lumiro::cli::kExitUsage;
}
