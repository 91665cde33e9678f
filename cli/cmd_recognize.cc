// cmd_recognize.cc - `lumiro recognize`: one recognition run from the
// command line.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "engine/shipped_weights.h"
#include "engine/bitmap_import.h"
#include "engine/recognition.h"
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
    "apart by the file's first bytes), and prints its text.  A BMP is\n"
    "imported in memory (enlarged and binarised as by 'lumiro import') and\n"
    "recognised with the threshold the import computes; no file is written.\n"
    "\n"
    "  -o FILE         append the text to FILE instead of printing it\n"
    "  -w WEIGHTS      weights file (default: the shipped weights,\n"
    "                  share/lumiro/weights.nn beside lumiro's bin directory)\n"
    "  --threshold T   binarisation threshold for a text image input (default 0)\n"
    "  --workdir DIR   for a BMP input: import into DIR and keep DIR/charx.txt\n"
    "  --diagnostics   print the per-character diagnostic lines on standard\n"
    "                  output (requires -o)\n"
    "  --timings       print the time of every stage on standard error\n"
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

// Times the stages of a run from the read's steps: separation, bitmaps and
// features, the network, then the rules and the writing after the last
// character (the rules of a batch count with the next batch's features).
class CStageTimer final : public ReadObserver {
 public:
  using Clock = std::chrono::steady_clock;
  void Start() { m_last = Clock::now(); }
  void OnSeparated() override { separation += Lap(); }
  void OnFeatures(int) override { features += Lap(); }
  void OnEvaluated(int, int) override { network += Lap(); }
  void Finish() { writing += Lap(); }

  double separation = 0.0, features = 0.0, network = 0.0, writing = 0.0;

 private:
  double Lap() {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    return seconds;
  }
  Clock::time_point m_last = Clock::now();
};

void PrintTimings(const ImportTimes* import, const CStageTimer& t, double total) {
  auto line = [](const char* stage, double seconds) {
    std::fprintf(stderr, "lumiro: %-20s %8.2f ms\n", stage, seconds * 1e3);
  };
  if (import != nullptr) {
    line("decode", import->decode);
    line("threshold", import->threshold);
  }
  line("separation", t.separation);
  line("bitmaps and features", t.features);
  line("network", t.network);
  line("rules and writing", t.writing);
  line("total", total);
}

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
  bool haveThreshold = false, diagnostics = false, timings = false, verbose = false;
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
    } else if (a == "--timings") {
      timings = true;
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

  const auto started = std::chrono::steady_clock::now();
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
  const bool bitmap = StartsWithBitmapMagic(input);
  if (bitmap && haveThreshold) {
    return Usage("--threshold applies to a text image input; a BMP's threshold is computed");
  }
  if (!bitmap && !workdir.empty()) return Usage("--workdir applies to a BMP input only");

  // The text image file the run reads (none for a BMP read in memory).
  fs::path textImage;
  ImportedPage page;
  ImportTimes importTimes;
  if (bitmap && !workdir.empty()) {
    std::string error;
    if (ImportBitmap(input, workdir, &threshold, &error) != 0) {
      std::fprintf(stderr, "lumiro recognize: %s\n", error.c_str());
      return kExitUsage;
    }
    textImage = fs::path(workdir) / "charx.txt";
  } else if (bitmap) {
    std::string error;
    if (LoadPage(input, page, error, &importTimes) != 0) {
      std::fprintf(stderr, "lumiro recognize: %s\n", error.c_str());
      return kExitUsage;
    }
    threshold = page.threshold;
    const auto binarising = std::chrono::steady_clock::now();
    BinarisePage(page);
    importTimes.threshold += std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                           binarising).count();
  } else {
    textImage = input;
  }

  if (weights.empty()) weights = ShippedWeightsPath();
  if (weights.empty()) return Usage("cannot find the shipped weights; give -w WEIGHTS");
  if (verbose) std::fprintf(stderr, "lumiro recognize: weights %s\n", weights.c_str());

  SetDiagnosticStream(diagnostics ? stdout : nullptr);
  CTerminalProgress progress;
  // The text goes to standard output unless -o names a file to append to.
  const ResultTarget target = output.empty() ? ResultTarget{"", stdout} : ResultTarget{output};
  CStageTimer timer;
  timer.Start();
  int status = kRunOk;
  if (textImage.empty()) {
    const PageView view =
        PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
    status = RecognizePage(view, weights, threshold, progress, target, &timer);
  } else {
    status = RecognizeText(textImage.string(), weights, threshold, progress, target);
  }
  timer.Finish();
  if (timings) {
    PrintTimings(textImage.empty() ? &importTimes : nullptr, timer,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  return status == kRunOk ? kExitOk : kExitFailed;
}

}  // namespace lumiro::cli
