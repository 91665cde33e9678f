// cmd_import.cc - `lumiro import`: an 8-bit BMP page becomes the text image
// file charx.txt, binarised with the threshold the import computes.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "engine/bitmap_import.h"

namespace lumiro::cli {
namespace {

constexpr const char* kUsage =
    "Usage: lumiro import PAGE.bmp [DIR]\n"
    "\n"
    "Imports PAGE.bmp, an uncompressed 8-bit BMP, into the text image file\n"
    "DIR/charx.txt (DIR defaults to the current directory): the page is\n"
    "enlarged with white to multiples of 16 pixels and binarised with a\n"
    "threshold computed from its grey levels, which is printed as\n"
    "'threshold N'.  An existing charx.txt is replaced only when the import\n"
    "succeeds.\n"
    "\n"
    "  -h, --help   show this help\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "lumiro import: %s\n%s", problem, kUsage);
  return kExitUsage;
}

}  // namespace

int RunImport(std::span<char*> args) {
  std::vector<std::string> names;
  bool options = true;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (options && a == "--") {  // everything after it is a file name
      options = false;
    } else if (options && (a == "-h" || a == "--help")) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (options && a.size() > 1 && a[0] == '-') {
      return Usage(("unknown option " + std::string(a)).c_str());
    } else {
      names.emplace_back(a);
    }
  }
  if (names.empty()) return Usage("no PAGE.bmp given");
  if (names.size() > 2) return Usage("too many arguments");
  const std::string& bitmap = names[0];
  const std::string directory = names.size() == 2 ? names[1] : std::string(".");

  std::string error;
  int threshold = 0;
  if (ImportBitmap(bitmap, directory, &threshold, &error) != 0) {
    std::fprintf(stderr, "lumiro import: %s\n", error.c_str());
    return kExitUsage;
  }
  std::printf("threshold %d\n", threshold);
  return kExitOk;
}

}  // namespace lumiro::cli
