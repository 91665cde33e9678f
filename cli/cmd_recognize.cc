// cmd_recognize.cc - `lumiro recognize`: one recognition run from the
// command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/weights_lookup.h"
#include "engine/bitmap_import.h"
#include "engine/recognition.h"
#include "image/process_state.h"
#include "platform/platform.h"
#include "platform/terminal_platform.h"

namespace lumiro::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Usage: lumiro recognize INPUT [-o FILE] [-w WEIGHTS] [--threshold T] [--workdir DIR]\n"
    "                        [--diagnostics] [-v]\n"
    "\n"
    "Recognises the page in INPUT, an 8-bit BMP or a text image file (told\n"
    "apart by the file's first bytes), and prints its text.  A BMP is first\n"
    "imported (as by 'lumiro import') into a private temporary directory that\n"
    "is removed afterwards, and recognised with the threshold the import\n"
    "computes.\n"
    "\n"
    "  -o FILE         append the text to FILE instead of printing it\n"
    "  -w WEIGHTS      weights file (default: the shipped weights,\n"
    "                  share/lumiro/weights.nn beside lumiro's bin directory)\n"
    "  --threshold T   binarisation threshold for a text image input (default 0)\n"
    "  --workdir DIR   for a BMP input: import into DIR and keep DIR/charx.txt\n"
    "  --diagnostics   print the per-character diagnostic lines on standard\n"
    "                  output (requires -o)\n"
    "  -v, --verbose   say on standard error which weights file is used\n"
    "  -h, --help      show this help\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "lumiro recognize: %s\n%s", problem, kUsage);
  return kExitUsage;
}

bool StartsWithBitmapMagic(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  return in.read(magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

// A directory of its own under $TMPDIR (or /tmp), removed with its contents
// when the object goes.
class PrivateDirectory {
 public:
  PrivateDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = base != nullptr && *base != '\0' ? base : "/tmp";
    pattern += "/lumiro-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
      m_path = pattern;
    } else {
      m_error = std::strerror(errno);
    }
  }
  ~PrivateDirectory() {
    if (m_path.empty()) return;
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  const std::string& path() const { return m_path; }  // empty when it could not be made
  const std::string& error() const { return m_error; }

 private:
  std::string m_path;
  std::string m_error;
};

bool ParseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const std::string s(text);
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || v < -1000000 || v > 1000000) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

int RunRecognize(std::span<char*> args) {
  std::string input, output, weights, workdir;
  int threshold = 0;
  bool haveThreshold = false, diagnostics = false, verbose = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= args.size()) return nullptr;
      (void)name;
      return args[++i];
    };
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (a == "-o") {
      const char* v = value("-o");
      if (v == nullptr) return Usage("-o needs a file name");
      output = v;
    } else if (a == "-w") {
      const char* v = value("-w");
      if (v == nullptr) return Usage("-w needs a file name");
      weights = v;
    } else if (a == "--threshold") {
      const char* v = value("--threshold");
      if (v == nullptr || !ParseInt(v, threshold)) return Usage("--threshold needs a whole number");
      haveThreshold = true;
    } else if (a == "--workdir") {
      const char* v = value("--workdir");
      if (v == nullptr) return Usage("--workdir needs a directory");
      workdir = v;
    } else if (a == "--diagnostics") {
      diagnostics = true;
    } else if (a == "-v" || a == "--verbose") {
      verbose = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Usage(("unknown option " + std::string(a)).c_str());
    } else if (input.empty()) {
      input = std::string(a);
    } else {
      return Usage("only one INPUT may be given");
    }
  }
  if (input.empty()) return Usage("no INPUT given");
  if (diagnostics && output.empty()) return Usage("--diagnostics requires -o FILE");

  fs::path textImage(input);
  std::optional<PrivateDirectory> privateDir;
  // Pipes and devices would block the sniffing of the first bytes (and the
  // reading after it); only regular files are pages.
  {
    std::error_code ec;
    const fs::file_status st = fs::status(input, ec);
    if (fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st)) {
      std::fprintf(stderr, "lumiro recognize: %s: not a regular file\n", input.c_str());
      return kExitUsage;
    }
  }
  if (StartsWithBitmapMagic(input)) {
    if (haveThreshold) {
      return Usage("--threshold applies to a text image input; a BMP's threshold is computed");
    }
    std::string directory = workdir;
    if (directory.empty()) {
      privateDir.emplace();
      if (privateDir->path().empty()) {
        std::fprintf(stderr, "lumiro recognize: cannot make a temporary directory: %s\n",
                     privateDir->error().c_str());
        return kExitFailed;
      }
      directory = privateDir->path();
    }
    std::string error;
    if (ImportBitmap(input, directory, &error) != 0) {
      std::fprintf(stderr, "lumiro recognize: %s\n", error.c_str());
      return kExitUsage;
    }
    textImage = fs::path(directory) / "charx.txt";
  } else if (!workdir.empty()) {
    return Usage("--workdir applies to a BMP input only");
  }

  if (weights.empty()) weights = ShippedWeightsPath();
  if (weights.empty()) return Usage("cannot find the shipped weights; give -w WEIGHTS");
  if (verbose) std::fprintf(stderr, "lumiro recognize: weights %s\n", weights.c_str());
  if (haveThreshold) g_importThreshold = threshold;

  SetDiagnosticStream(diagnostics ? stdout : nullptr);
  CTerminalProgress progress;
  // The text goes to standard output unless -o names a file to append to.
  const ResultTarget target = output.empty() ? ResultTarget{"", stdout} : ResultTarget{output};
  const int status = RecognizeText(textImage.string(), weights, progress, target);
  return status == kRunOk ? kExitOk : kExitFailed;
}

}  // namespace lumiro::cli
