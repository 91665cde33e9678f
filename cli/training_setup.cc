// training_setup.cc - shared option parsing of the training commands.
#include "cli/training_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace lumiro::cli {

namespace fs = std::filesystem;

namespace {

// Unused slots in `paths` are nullptr, and ResolveFont skips them. The slots are tried in order,
// so the preferred location goes first.
struct KnownFont {
  const char* name;
  const char* paths[3];
};
constexpr KnownFont kKnownFonts[] = {
    {"liberation",
     {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", nullptr}},
    {"termes",
     {"/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf",
      "/usr/share/fonts/opentype/tex-gyre/texgyretermes-regular.otf", nullptr}},
    {"freeserif", {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf", nullptr, nullptr}},
};

}  // namespace

// A known name is looked up only in its own list: if none of its files is installed the result is
// empty, even when a file called "termes" lies in the current directory. Any other name is taken
// as a path.
std::string ResolveFont(const std::string& name) {
  for (const KnownFont& f : kKnownFonts) {
    if (name != f.name) continue;
    for (const char* p : f.paths) {
      std::error_code ec;
      if (p != nullptr && fs::is_regular_file(p, ec)) return p;
    }
    return {};
  }
  std::error_code ec;
  return fs::is_regular_file(name, ec) ? name : std::string();
}

// Fonts that are not installed are left out silently, so the list may be shorter than the table,
// or empty.
std::vector<std::string> DefaultFontPaths() {
  std::vector<std::string> paths;
  for (const KnownFont& f : kKnownFonts) {
    const std::string p = ResolveFont(f.name);
    if (!p.empty()) paths.push_back(p);
  }
  return paths;
}

// The path is only put together here; a missing directory shows up when LoadCorpus reads it.
std::string DefaultTextDir(const std::string& kind) {
  return (fs::path(LUMIRO_SOURCE_DATA_DIR) / "texts" / kind).string();
}

// The whole text must be used up: for "12x" strtod stops at the x, which is not the terminator, so
// the result is false. `value` is overwritten even then.
bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0';
}

bool ParseCount(const std::string& text, int& value) {
  double v = 0.0;
  // The range is tested before the cast, because converting a double that does not fit an int is
  // undefined. "1e3" gives 1000, while "2.5" is refused since 2.5 != 2. Zero passes, and `value`
  // is untouched on failure.
  if (!ParseNumber(text, v) || v < 0 || v > 1e9 || v != static_cast<int>(v)) return false;
  value = static_cast<int>(v);
  return true;
}

bool ParseNumberList(const std::string& text, std::vector<double>& values) {
  values.clear();
  std::stringstream s(text);
  std::string item;
  // An empty item in the middle, as in "9,,10", fails in ParseNumber, but a trailing comma yields
  // no further item, so "9,10," gives two values. On failure `values` keeps the items read before
  // the bad one.
  while (std::getline(s, item, ',')) {
    double v = 0.0;
    if (!ParseNumber(item, v)) return false;
    values.push_back(v);
  }
  return !values.empty();
}

const char* const kSampleOptionsHelp =
    "  --fonts LIST    comma-separated font files or the names liberation,\n"
    "                  termes, freeserif (default: all three)\n"
    "  --sizes LIST    comma-separated point sizes at 300 dpi\n"
    "  --pages N       pages to render\n"
    "  --seed S        seed of the pages (a whole number)\n"
    "  --threads N     worker threads (default: the processor count, at most 2);\n"
    "                  the samples are the same for any count\n"
    "  --degraded F    share of grey pages with scan-like degradation\n"
    "  --bw F          share of pure black-and-white pages\n"
    "  --kerning F     share of pages set with the font's kerning\n"
    "  --texts DIR     directory of .txt files the pages are set from\n";

// Returns 0 when the argument is not a sample option, 1 when it was taken with its value, and -1
// with `problem` set. Some fields are changed before they are checked, so `setup` should not be
// used after -1.
int ParseSampleOption(std::span<char*> args, size_t& i, SampleSetup& setup, std::string& problem) {
  const std::string a = args[i];
  // Keep this list in step with the chain below: a name added only here would reach the last
  // branch and be stored as the kerning share.
  static const char* const kNames[] = {"--fonts",    "--sizes", "--pages",   "--seed", "--threads",
                                       "--degraded", "--bw",    "--kerning", "--texts"};
  bool known = false;
  for (const char* n : kNames) known = known || a == n;
  if (!known) return 0;
  if (i + 1 >= args.size()) {
    problem = a + " needs a value";
    return -1;
  }
  // Leaves `i` on the value, so the caller's own step moves on to the next option. When 0 is
  // returned `i` has not moved.
  const std::string v = args[++i];
  training::SampleOptions& o = setup.sample;
  double d = 0.0;
  if (a == "--fonts") {
    // The given list replaces the default fonts instead of adding to them.
    o.fontPaths.clear();
    std::stringstream s(v);
    std::string item;
    while (std::getline(s, item, ',')) {
      const std::string p = ResolveFont(item);
      if (p.empty()) {
        problem = "no font file " + item;
        return -1;
      }
      o.fontPaths.push_back(p);
    }
  } else if (a == "--sizes") {
    if (!ParseNumberList(v, o.sizes)) {
      problem = "--sizes needs numbers separated by commas";
      return -1;
    }
    for (const double s : o.sizes) {
      if (s < 4.0 || s > 72.0) {
        problem = "--sizes: sizes from 4 to 72 points";
        return -1;
      }
    }
  } else if (a == "--pages") {
    if (!ParseCount(v, o.pages)) {
      problem = "--pages needs a whole number";
      return -1;
    }
  } else if (a == "--seed") {
    if (!ParseNumber(v, d) || d < 0 || d != static_cast<double>(static_cast<uint64_t>(d))) {
      problem = "--seed needs a whole number";
      return -1;
    }
    o.seed = static_cast<uint64_t>(d);
  } else if (a == "--threads") {
    // ParseCount accepts 0, so the lower bound has to be tested here.
    if (!ParseCount(v, o.threads) || o.threads < 1) {
      problem = "--threads needs a whole number of 1 or more";
      return -1;
    }
  } else if (a == "--texts") {
    setup.textDir = v;
  } else {
    // Only --degraded, --bw and --kerning get this far; they share one range check, and the
    // conditional below picks the field to set.
    if (!ParseNumber(v, d) || d < 0.0 || d > 1.0) {
      problem = a + " needs a share from 0 to 1";
      return -1;
    }
    (a == "--degraded" ? o.degradedShare : a == "--bw" ? o.blackWhiteShare : o.kerningShare) = d;
  }
  return 1;
}

bool LoadCorpus(const SampleSetup& setup, std::vector<std::string>& lines, std::string& error) {
  std::vector<std::string> texts;
  // `lines` is assigned only once the texts have been read, so a failure leaves it as it was.
  if (!training::ReadTextDirectory(setup.textDir, texts, error)) return false;
  lines = training::BuildCorpus(texts, training::CorpusOptions{});
  return true;
}

SampleSetup DefaultSampleSetup(const std::string& textKind, int pages, uint64_t seed) {
  SampleSetup setup;
  setup.textDir = DefaultTextDir(textKind);
  setup.sample.fontPaths = DefaultFontPaths();
  // Counts in half points: 18 / 2.0 is 9 and 32 / 2.0 is 16, which makes 15 sizes in steps of 0.5.
  // An integer counter avoids accumulating rounding.
  for (int h = 18; h <= 32; ++h) setup.sample.sizes.push_back(h / 2.0);
  setup.sample.pages = pages;
  setup.sample.seed = seed;
  // hardware_concurrency may return 0 when the count is unknown, which the clamp raises to 1; 16
  // processors give 2.
  setup.sample.threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 2);
  return setup;
}

void PrintSampleStats(const training::SampleStats& stats, size_t samples) {
  std::printf("%d pages, %lld components:", stats.pages, static_cast<long long>(stats.components));
  // The index is cast to PieceKind, so byKind must be ordered as that enum is. Kinds with no
  // components are not printed.
  for (size_t k = 0; k < stats.byKind.size(); ++k) {
    if (stats.byKind[k] > 0) {
      std::printf(" %s %lld", training::PieceKindName(static_cast<training::PieceKind>(k)),
                  static_cast<long long>(stats.byKind[k]));
    }
  }
  std::printf("\n  %lld decided by the size rules, %lld too big, %lld pages skipped; %zu samples\n",
              static_cast<long long>(stats.ruleDecided), static_cast<long long>(stats.tooBig),
              static_cast<long long>(stats.skippedPages), samples);
}

}  // namespace lumiro::cli
