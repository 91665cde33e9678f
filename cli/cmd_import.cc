// cmd_import.cc - `lumiro import`: an 8-bit BMP page becomes the text image
// file charx.txt, binarised with the threshold the import computes.
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "io/bmp_import.h"

namespace lumiro::cli {
namespace {

// Adds the import subcommand to the command line and returns a closure that runs it. Parsing fills
// a shared settings object, so the closure gives meaningful results only after the parse;
// ImportBmp then does the conversion, and its outcome becomes output and exit status.
constexpr const char* kDescription =
    "Imports PAGE.bmp, an uncompressed 8-bit BMP, into the text image file\n"
    "DIR/charx.txt (DIR defaults to the current directory): the page is\n"
    "enlarged with white to multiples of 16 pixels and binarised with a\n"
    "threshold computed from its grey levels, which is printed as\n"
    "'threshold N'.  An existing charx.txt is replaced only when the import\n"
    "succeeds.\n"
    "\n"
    "Example: lumiro import page.bmp work/\n";

struct ImportSettings {
  std::string bitmap;
  std::string directory = ".";
};

int Import(const ImportSettings& s) {
  const std::string& bitmap = s.bitmap;
  const std::string& directory = s.directory;
  std::string error;
  int threshold = 0;
  // Any nonzero return, whatever the cause, exits with kExitUsage and leaves standard output
  // empty, so a script finds either the threshold line or nothing.
  if (ImportBmp(bitmap, directory, &threshold, &error) != 0) {
    std::fprintf(stderr, "lumiro import: %s\n", error.c_str());
    return kExitUsage;
  }
  std::printf("threshold %d\n", threshold);
  return kExitOk;
}

}  // namespace

CommandRun AddImportCommand(CLI::App& lumiro) {
  // Shared because the options keep references to these fields and write them after this function
  // returns; the closure's copy keeps them alive.
  auto s = std::make_shared<ImportSettings>();
  CLI::App* c =
      lumiro.add_subcommand("import", "turn an 8-bit BMP page into the text image file charx.txt");
  c->footer(kDescription);
  c->add_option("PAGE.bmp", s->bitmap, "the bitmap to import")->required();
  // Captures "." from the initialiser for the help text.
  c->add_option("DIR", s->directory, "where charx.txt is written")->capture_default_str();
  return [s] { return Import(*s); };
}

}  // namespace lumiro::cli
