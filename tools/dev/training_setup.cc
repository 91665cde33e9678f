// training_setup.cc - shared option parsing of the training commands.
#include "tools/dev/training_setup.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace lumiro::cli {

namespace fs = std::filesystem;

namespace {

// A short name for --fonts and up to three places where the font may be installed; unused places
// are null.
struct KnownFont {
  const char* name;
  const char* paths[3];
};
// Order matters twice: the paths of an entry are tried from first to last, and DefaultFontPaths
// returns the fonts in the order of the entries.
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

// Turns a short name or a file path into the path of an existing file, or an empty string. A short
// name is looked up in the table only: if termes is not installed, a file called termes in the
// current directory is not taken, though ./termes would be.
std::string ResolveFont(const std::string& name) {
  for (const KnownFont& f : kKnownFonts) {
    if (name != f.name) continue;
    for (const char* p : f.paths) {
      // The overload with an error code does not throw; a path that cannot be examined counts as
      // absent.
      std::error_code ec;
      if (p != nullptr && fs::is_regular_file(p, ec)) return p;
    }
    return {};
  }
  std::error_code ec;
  return fs::is_regular_file(name, ec) ? name : std::string();
}

// Fonts that are not installed are dropped, so the result has between zero and three paths; the
// commands check for the empty case themselves.
std::vector<std::string> DefaultFontPaths() {
  std::vector<std::string> paths;
  for (const KnownFont& f : kKnownFonts) {
    const std::string p = ResolveFont(f.name);
    if (!p.empty()) paths.push_back(p);
  }
  return paths;
}

std::vector<std::string> AdaptiveFontPaths() {
  static const char* const kFaces[][4] = {
      {"/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf",
       "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-bold.otf",
       "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-italic.otf",
       "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-bolditalic.otf"},
      {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf",
       "/usr/share/fonts/truetype/freefont/FreeSerifBold.ttf",
       "/usr/share/fonts/truetype/freefont/FreeSerifItalic.ttf",
       "/usr/share/fonts/truetype/freefont/FreeSerifBoldItalic.ttf"},
      {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf",
       "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf",
       "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf",
       "/usr/share/fonts/opentype/urw-base35/NimbusRoman-BoldItalic.otf"},
      {"/usr/share/fonts/opentype/stix/STIXGeneral-Regular.otf",
       "/usr/share/fonts/opentype/stix/STIXGeneral-Bold.otf",
       "/usr/share/fonts/opentype/stix/STIXGeneral-Italic.otf",
       "/usr/share/fonts/opentype/stix/STIXGeneral-BoldItalic.otf"},
  };
  // Serif faces of other designs, a quarter of the pages: figures and
  // letters drawn otherwise than the Times-like faces do, so that the
  // network learns the characters rather than four drawings of them.
  static const char* const kVariety[] = {
      "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreschola-regular.otf",
      "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrepagella-regular.otf",
      "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrebonum-regular.otf",
      "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreschola-bold.otf",
      "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrepagella-italic.otf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
      // Italics of other designs (Bookman's v and w drawn round, Century
      // Schoolbook's), so that italics are learnt beyond Times-like ones.
      "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrebonum-italic.otf",
      "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreschola-italic.otf"};
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto& face : kFaces) {
    // Style 0, the regular face, is listed twice, so a complete family gives five entries, two of
    // them regular. The duplicates are a weighting and must not be removed. Each file is tested by
    // itself: a family with only its regular file adds that file twice and nothing else.
    for (int style : {0, 0, 1, 2, 3})
      if (fs::is_regular_file(face[style], ec)) paths.push_back(face[style]);
  }
  for (const char* path : kVariety)
    if (fs::is_regular_file(path, ec)) paths.push_back(path);
  return paths;
}

// The base directory is fixed when the program is built, so the result does not depend on the
// current directory; the kind "train" gives texts/train below it.
std::string DefaultTextDir(const std::string& kind) {
  return (fs::path(LUMIRO_SOURCE_DATA_DIR) / "texts" / kind).string();
}

// Checks a font and also replaces the typed name by the path found. It therefore has to be
// attached with transform(); check() would run it on a copy and the short name would remain in the
// list. In CLI11 an empty return string means success.
CLI::Validator FontFile() {
  return CLI::Validator(
      [](std::string& name) {
        const std::string path = ResolveFont(name);
        if (path.empty()) return "no font file " + name;
        name = path;
        return std::string();
      },
      "FONT");
}

// Lets through exactly these one-letter strings, on which the commands rely when they take the
// first character.
CLI::Validator IStem() { return CLI::IsMember({"i", "l"}); }

// Binds the options to fields of setup, which must stay at the same address until parsing is done.
// The defaults have to be in place before the call, because capture_default_str() copies the
// current values into the help text.
void AddSampleOptions(CLI::App& command, SampleSetup& setup) {
  training::SampleOptions& o = setup.sample;
  // The list is one comma-separated argument. Without allow_extra_args(false) a vector option
  // would go on taking the words after it: in "test --fonts liberation weights.nn" it would
  // swallow the weights file. A list that is given replaces the default fonts.
  command.add_option("--fonts", o.fontPaths,
                     "comma-separated font files or the names liberation, termes, freeserif "
                     "(default: all three)")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->transform(FontFile())
      ->type_name("LIST")
      ->group("Sample options");
  // The range is tested for each size after the split at the commas, so 10,80 is refused because
  // of its second entry.
  command.add_option("--sizes", o.sizes, "comma-separated point sizes at 300 dpi")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->check(CLI::Range(4.0, 72.0))
      ->type_name("LIST")
      ->capture_default_str()
      ->group("Sample options");
  command.add_option("--pages", o.pages, "pages to render")
      ->check(CLI::Range(0, 1000000000))
      ->capture_default_str()
      ->group("Sample options");
  command.add_option("--seed", o.seed, "seed of the pages (a whole number)")
      ->capture_default_str()
      ->group("Sample options");
  // The default depends on the machine, so it is described in words and not captured into the
  // help.
  command.add_option("--threads", o.threads,
                     "worker threads (default: the processor count, at most 2); the samples are "
                     "the same for any count")
      ->check(CLI::Range(1, 1024))
      ->group("Sample options");
  command.add_option("--degraded", o.degradedShare, "share of grey pages with scan-like degradation")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str()
      ->group("Sample options");
  command.add_option("--bw", o.blackWhiteShare, "share of pure black-and-white pages")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str()
      ->group("Sample options");
  command.add_option("--kerning", o.kerningShare, "share of pages set with the font's kerning")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str()
      ->group("Sample options");
  command.add_option("--texts", setup.textDir, "directory of .txt files the pages are set from")
      ->type_name("DIR")
      ->capture_default_str()
      ->group("Sample options");
}

// On failure lines keeps its former content and error comes from the directory reader; on success
// the old lines are replaced, not added to.
bool LoadCorpus(const SampleSetup& setup, std::vector<std::string>& lines, std::string& error) {
  std::vector<std::string> texts;
  if (!training::ReadTextDirectory(setup.textDir, texts, error)) return false;
  lines = training::BuildCorpus(texts, training::CorpusOptions{});
  return true;
}

// Called from the member initialisers of the settings structs, so it runs whenever a command is
// registered, before parsing. It therefore reports nothing when fonts are missing: the font list
// is simply empty, and the command complains if it is actually run that way.
SampleSetup DefaultSampleSetup(const std::string& textKind, int pages, uint64_t seed) {
  SampleSetup setup;
  setup.textDir = DefaultTextDir(textKind);
  setup.sample.fontPaths = DefaultFontPaths();
  // Counts in half points to get exact steps: 18 gives 9.0, 19 gives 9.5 and 32 gives 16.0,
  // fifteen sizes in all. The divisor must be 2.0, as integer division would turn 19 into 9 again.
  for (int h = 18; h <= 32; ++h) setup.sample.sizes.push_back(h / 2.0);
  setup.sample.pages = pages;
  setup.sample.seed = seed;
  // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 1,
  // and 8 processors into 2.
  setup.sample.threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 2);
  return setup;
}

void PrintSampleStats(const training::SampleStats& stats, size_t samples) {
  std::printf("%d pages, %lld components:", stats.pages, static_cast<long long>(stats.components));
  // The position in byKind is the numeric value of the PieceKind, which the cast relies on to find
  // the name. Kinds that did not occur are left out of the line.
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
