// cmd_render.cc - `lumiro-dev render`: pages with ground truth for `lumiro
// eval`, set as print is set (the font's own advances, the least tracking
// that keeps glyphs apart), clean or with mild scan-like degradation, and
// with the conditions of real pages when asked: other resolutions, skew,
// underlined words, rules between paragraphs, columns, touching and broken
// glyphs.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tools/dev/dev_commands.h"
#include "tools/dev/training_setup.h"
#include "io/bmp_file.h"
#include "engine/exact/writing_pass.h"
#include "tools/training/page_ink.h"
#include "tools/training/page_renderer.h"
#include "tools/training/sample_set.h"

namespace lumiro::cli {
namespace {

namespace fs = std::filesystem;

// Shown below the options by --help. The variant names listed here have to agree with the IsMember
// check on --variants and with the branches of VariantDegradation.
constexpr const char* kDescription =
    "Renders each text file as an 8-bit grey page DIR/NAME.bmp (300 dpi unless\n"
    "--dpi says otherwise) with its truth DIR/NAME.txt (the text as laid out,\n"
    "one line per printed line) and DIR/NAME.rules.txt (what a network without\n"
    "a single error would read, so that `lumiro-dev eval` can tell the fixed\n"
    "rules' errors from the weights').\n"
    "NAME is FONT-SIZEpt-VARIANT-TEXT.  Without TEXT the evaluation texts of\n"
    "data/texts/eval are rendered.\n"
    "\n"
    "Variants: clean, light (a light scan), mild (more blur and noise, grey\n"
    "paper), thick and thin (mild with bolder or thinner strokes), bw (pure\n"
    "black and white), broken (a light scan of faded print whose thin strokes\n"
    "break).\n"
    "\n"
    "Underlines and rules are not text: the truth is the same without them.\n"
    "With --small-capitals H the words written in capitals are set as names\n"
    "and headings are: their first letter full size, the others small\n"
    "capitals H x-heights high; the truth keeps the capitals.\n"
    "With --columns the truth holds the first column's lines, then the\n"
    "second's.  Each page's line ends with the share of its glyphs that touch\n"
    "another or are broken, when there are any.\n"
    "\n"
    "Example: lumiro-dev render -o pages --fonts liberation --sizes 12 fox.txt\n";

// Starts from a default Degradation, so nothing of an earlier variant survives in d. An unknown
// name returns false but leaves the mild values in d; the check on --variants keeps such names
// from getting here.
bool VariantDegradation(const std::string& name, training::Degradation& d) {
  d = training::Degradation{};
  if (name == "clean") return true;
  if (name == "bw") {
    d.blackAndWhite = true;
    return true;
  }
  if (name == "light" || name == "broken") {
    // A light scan: a little softness and noise (the bundled example page).
    d.blurSigma = 0.4;
    d.noiseSigma = 4.0;
    d.paper = 240;
    d.ink = 24;
    // "broken" is "light" with two fields more, so a change to the light values above changes both
    // variants.
    if (name == "broken") {
      // Faded print: thinner strokes, ink gone in patches.
      d.embolden = -0.2;
      d.fade = 1.0;
    }
    return true;
  }
  // Mild scan: soft focus, sensor noise, off-white paper and grey ink.
  d.blurSigma = 0.6;
  d.noiseSigma = 5.0;
  d.paper = 236;
  d.ink = 28;
  // The mild values are already in d here; thick and thin change nothing but the stroke weight on
  // top of them.
  if (name == "mild") return true;
  if (name == "thick") {
    d.embolden = 0.3;
    return true;
  }
  if (name == "thin") {
    d.embolden = -0.15;
    return true;
  }
  return false;
}

// FNV-1a, so that a page's seed does not depend on the library's hash.
uint64_t NameHash(const std::string& s) {
  uint64_t h = 1469598103934665603ULL;
  for (const char c : s) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // flip the high bits of h and give other seeds on other platforms.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// First part of a page's name. The match is case-sensitive and may lie anywhere in the file's
// stem; a font that matches none of the three keeps its whole stem as the tag.
std::string FontTag(const std::string& path) {
  const std::string stem = fs::path(path).stem().string();
  if (stem.find("Liberation") != std::string::npos) return "liberation";
  if (stem.find("termes") != std::string::npos) return "termes";
  if (stem.find("FreeSerif") != std::string::npos) return "freeserif";
  return stem;
}

// The bitmap's pixels per metre (bytes 38 to 45 of the file, both axes).
void SetResolution(std::vector<uint8_t>& file, int dpi) {
  // An inch is 0.0254 m, so 300 dpi gives 300 / 0.0254 = 11811.02, rounded to 11811. The vector
  // must already hold a full header, as the bytes are overwritten in place without a size check.
  const uint32_t ppm = static_cast<uint32_t>(std::lround(dpi / 0.0254));
  for (const size_t at : {size_t{38}, size_t{42}}) {
    // BMP fields are little-endian, so the lowest byte goes first: 11811 is 0x2E23 and is stored
    // as 23 2E 00 00.
    for (int b = 0; b < 4; ++b) file[at + b] = static_cast<uint8_t>(ppm >> (8 * b));
  }
}

// ", 3.1% of glyphs touch, 0.4% broken" for a page that has either.
std::string InkSummary(const training::InkStats& ink) {
  std::string s;
  char part[64];
  // Leaves before the divisions below, so a page without glyphs gives an empty string.
  if (ink.glyphs == 0) return s;
  if (ink.touching > 0) {
    std::snprintf(part, sizeof part, ", %.1f%% of glyphs touch", 100.0 * ink.touching / ink.glyphs);
    s += part;
  }
  if (ink.broken > 0) {
    std::snprintf(part, sizeof part, ", %.1f%% broken", 100.0 * ink.broken / ink.glyphs);
    s += part;
  }
  return s;
}

// Binary mode keeps the line ends as they are in the string. A file that cannot be opened also
// gives false, because writing to a failed stream leaves it failed.
bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  return static_cast<bool>(out << text);
}

// What the fixed rules make of the page when every component is classified
// as a perfect network would.
std::string RulesOnlyText(const training::RenderedPage& rendered,
                          const training::LabelPolicy& policy, std::string& error) {
  // LabelPage fills both page and labelled from the rendered page; when it fails the result is
  // empty text.
  CPageImage page;
  training::LabelledPage labelled;
  if (!training::LabelPage(rendered, policy, page, labelled, error)) return {};
  // Slots are indexed by component number, with slot 0 a space and one spare at the end: 3
  // components make 5 slots, 0 to 4. Slots that no component fills stay '\0'. Every c.k must lie
  // inside this range, since the loop writes without a check.
  std::string slots(static_cast<size_t>(labelled.componentCount) + 2, '\0');
  slots[0] = ' ';
  for (const training::LabelledComponent& c : labelled.components) {
    slots[static_cast<size_t>(c.k)] = training::IdealCharacter(c, policy);
  }
  return RunText(RunWritingPass(slots, labelled.componentCount, labelled.separation));
}

// Filled by the option parser and then read by Render. The initial values are the defaults that
// hold when an option is not given.
struct RenderSettings {
  std::string outDir;
  // DefaultFontPaths runs when the settings are created, that is while the command is being
  // registered, before any argument is parsed.
  std::vector<std::string> fonts = DefaultFontPaths(), texts, variants = {"clean", "mild"};
  std::vector<double> sizes = {10, 12, 14};
  // Width and margin are lengths at 300 dpi here; Render scales them to the chosen resolution.
  training::PageLayout layout{.kerning = false, .width = 2000, .margin = 150};
  // Tells a --width of 2000 given by the user from the default 2000: only the default is scaled
  // with the resolution.
  bool haveWidth = false;
  bool smallCapitals = false;
  double skew = 0.0;
  uint64_t seed = 1;
  double embolden = 0.0;
  // Needed because 0 is a valid --embolden: given explicitly it cancels the stroke change of
  // thick, thin or broken, while leaving it out keeps that change.
  bool haveEmbolden = false;
  std::string iStem = "i";
};

// Declared ahead because AddRenderCommand's lambda calls it. Both unnamed namespaces in this file
// are the same one, so this is the function defined at the end.
int Render(RenderSettings& s);

}  // namespace

// The options write straight into the members of s, so the settings must outlive this function.
// The two lambdas share ownership of s and keep it alive until the command has run.
CommandRun AddRenderCommand(CLI::App& lumiro) {
  auto s = std::make_shared<RenderSettings>();
  CLI::App* c = lumiro.add_subcommand("render", "render evaluation pages with their ground truth");
  c->footer(kDescription);
  c->add_option("TEXT", s->texts, "text files to render");
  c->add_option("-o", s->outDir, "output directory (created when missing)")
      ->required()
      ->type_name("DIR");
  // A list is one argument split at commas. Without allow_extra_args(false) a vector option would
  // go on taking the arguments after it, so that in `--sizes 12 fox.txt` the text file would be
  // read as a size.
  c->add_option("--fonts", s->fonts, "fonts as for `lumiro-dev train` (default: all three)")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->transform(FontFile())
      ->type_name("LIST");
  c->add_option("--sizes", s->sizes, "point sizes")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->type_name("LIST")
      ->capture_default_str();
  c->add_option("--variants", s->variants, "clean, light, mild, thick, thin, bw, broken")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->check(CLI::IsMember({"clean", "light", "mild", "thick", "thin", "bw", "broken"}))
      ->type_name("LIST")
      ->capture_default_str();
  c->add_option("--embolden", s->embolden, "thicken (or, negative, thin) every stroke by PX pixels")
      ->check(CLI::Range(-2.0, 2.0))
      ->type_name("PX");
  c->add_option("--tracking", s->layout.tracking,
                "extra pixels between glyphs (default: the least that keeps the page's glyphs "
                "from touching; -1 or less sets glyphs closer, so that they touch)")
      ->check(CLI::Range(-3, 100000))
      ->type_name("PX");
  c->add_flag("--kerning", s->layout.kerning, "apply the font's kerning table");
  c->add_option("--dpi", s->layout.dpi,
                "resolution: glyphs, line spacing, margins, gutter and the default width "
                "scale with it")
      ->check(CLI::Range(100, 1200))
      ->capture_default_str();
  c->add_option("--width", s->layout.width, "page width in pixels (default: 2000 at 300 dpi)")
      ->check(CLI::Range(400, 1000000));
  c->add_option("--height", s->layout.height,
                "page height in pixels (default: just enough for the lines; lines that do not "
                "fit are left out)")
      ->check(CLI::Range(1, 1000000));
  c->add_option("--skew", s->skew,
                "turn the page clockwise by DEG degrees (negative: anticlockwise)")
      ->check(CLI::Range(-5.0, 5.0))
      ->type_name("DEG");
  c->add_option("--underline", s->layout.underline,
                "underline this fraction of the words (chosen by the seed)")
      ->check(CLI::Range(0.0, 1.0))
      ->type_name("F");
  c->add_flag("--rules", s->layout.paragraphRules,
              "draw a rule across the text at some paragraph breaks");
  c->add_option("--columns", s->layout.columns, "set the text in N columns")
      ->check(CLI::Range(1, 3))
      ->type_name("N");
  c->add_option("--small-capitals", s->layout.smallCapHeight,
                "set every word of two capitals or more as its first capital and small "
                "capitals H x-heights high (names and headings; the truth keeps the capitals)")
      ->check(CLI::Range(0.8, 1.3))
      ->type_name("H");
  c->add_option("--seed", s->seed,
                "seed of the sub-pixel placement, noise, underlined words, rules and fading")
      ->capture_default_str();
  c->add_option("--i-stem", s->iStem,
                "what the perfect network of NAME.rules.txt reads an i's stem as, as for "
                "`lumiro-dev train`")
      ->check(IStem())
      ->capture_default_str();
  // Runs once the subcommand's arguments are parsed, when count can tell whether an option was
  // given at all; the stored values alone cannot show that.
  c->callback([s, c] {
    s->haveEmbolden = c->count("--embolden") > 0;
    s->haveWidth = c->count("--width") > 0;
    s->smallCapitals = c->count("--small-capitals") > 0;
  });
  return [s] { return Render(*s); };
}

namespace {

// Renders one page for each combination of font, size, variant and text, and stops at the first
// failure, leaving the pages already written. It scales the layout and fills the text list inside
// s, so a second call on the same settings at another resolution than 300 dpi would scale the
// margins again.
int Render(RenderSettings& s) {
  const std::string& outDir = s.outDir;
  const std::vector<std::string>& fonts = s.fonts;
  std::vector<std::string>& texts = s.texts;
  const std::vector<std::string>& variants = s.variants;
  const std::vector<double>& sizes = s.sizes;
  training::PageLayout& layout = s.layout;
  // Lengths given at 300 dpi follow the resolution.
  const auto atDpi = [&](int pixels) {
    // Dividing by 300.0 keeps the fraction for the rounding: at 100 dpi a width of 2000 becomes
    // 666.67 and so 667, a margin of 150 becomes 50.
    return static_cast<int>(std::lround(pixels * layout.dpi / 300.0));
  };
  // A width given by the user already counts pixels of the final page. At 600 dpi the default
  // grows to 4000, but `--width 2000` stays 2000.
  if (!s.haveWidth) layout.width = atDpi(layout.width);
  layout.margin = atDpi(layout.margin);
  layout.gutter = atDpi(layout.gutter);
  const uint64_t seed = s.seed;
  const double embolden = s.embolden;
  const bool haveEmbolden = s.haveEmbolden;
  training::LabelPolicy policy;
  policy.iStem = s.iStem[0];
  if (fonts.empty()) {
    std::fprintf(stderr, "lumiro-dev render: no font found\n");
    return kExitUsage;
  }
  if (texts.empty()) {
    std::error_code ec;
    // With the error_code overload a missing directory gives an empty range instead of an
    // exception, and the message below reports it.
    for (const auto& e : fs::directory_iterator(DefaultTextDir("eval"), ec)) {
      if (e.path().extension() == ".txt") texts.push_back(e.path().string());
    }
    // Directory order is unspecified; sorting makes the pages come out in the same order on every
    // run.
    std::sort(texts.begin(), texts.end());
    if (texts.empty()) {
      std::fprintf(stderr, "lumiro-dev render: no text given and no evaluation texts found\n");
      return kExitUsage;
    }
  }
  std::error_code ec;
  // An existing directory is not an error. If the directory cannot be made, the failure shows when
  // the first page is written.
  fs::create_directories(outDir, ec);
  int pages = 0;
  for (const std::string& font : fonts) {
    training::CTypeface face;
    std::string error;
    if (!face.Open(font, error)) {
      std::fprintf(stderr, "lumiro-dev render: %s\n", error.c_str());
      return kExitUsage;
    }
    for (const double size : sizes) {
      for (const std::string& variant : variants) {
        for (const std::string& textPath : texts) {
          std::ifstream in(textPath, std::ios::binary);
          if (!in) {
            std::fprintf(stderr, "lumiro-dev render: %s: cannot be read\n", textPath.c_str());
            return kExitUsage;
          }
          // The extra parentheses around the first argument keep this from being parsed as a
          // function declaration.
          std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          if (s.smallCapitals) text = training::CapitalWordsInSmallCapitals(text);
          // A copy for each page, so that the point size is not written into the shared layout.
          training::PageLayout l = layout;
          l.pointSize = size;
          training::Degradation d;
          // Must come before the two lines below: it resets d, and would wipe out the user's
          // stroke weight and skew.
          VariantDegradation(variant, d);
          // Replaces the variant's own value rather than adding to it: thick with `--embolden 0.1`
          // gets 0.1, not 0.4.
          if (haveEmbolden) d.embolden = embolden;
          d.skewDegrees = s.skew;
          char sizeTag[32];
          // %g drops trailing zeros, so 12 gives "12pt" and 10.5 gives "10.5pt".
          std::snprintf(sizeTag, sizeof sizeTag, "%gpt", size);
          const std::string name = FontTag(font) + "-" + sizeTag + "-" + variant + "-" +
                                   fs::path(textPath).stem().string();
          training::RenderedPage page;
          // The seed comes from --seed and the page's name, not from its place in the loops, so a
          // page gets the same seed whether it is rendered alone or among others.
          if (!training::RenderText(text, face, l, d, training::MixSeed(seed, NameHash(name)), page,
                                    error)) {
            std::fprintf(stderr, "lumiro-dev render: %s: %s\n", name.c_str(), error.c_str());
            return kExitFailed;
          }
          GreyPage bmp;
          bmp.width = page.width;
          bmp.height = page.height;
          bmp.grey = page.grey;
          std::vector<uint8_t> file = EncodeBmp(bmp);
          SetResolution(file, layout.dpi);
          // The extensions are appended as strings because the name may hold a dot itself:
          // replace_extension would cut "liberation-10.5pt-clean-fox" after "liberation-10".
          const fs::path base = fs::path(outDir) / name;
          std::ofstream out(base.string() + ".bmp", std::ios::binary);
          out.write(reinterpret_cast<const char*>(file.data()),
                    static_cast<std::streamsize>(file.size()));
          const std::string rules = RulesOnlyText(page, policy, error);
          // One test for the three files of a page. It stops at the first that fails, so the truth
          // is not written after a failed bitmap.
          if (!out || !WriteText(base.string() + ".txt", training::PageText(page)) ||
              !WriteText(base.string() + ".rules.txt", rules)) {
            std::fprintf(stderr, "lumiro-dev render: %s: cannot be written\n",
                         base.string().c_str());
            return kExitFailed;
          }
          const training::InkStats ink = training::MeasureInk(page);
          std::printf("%s.bmp  %dx%d, tracking %d%s%s\n", base.string().c_str(), page.width,
                      page.height, page.tracking, page.touching ? ", some glyphs touch" : "",
                      InkSummary(ink).c_str());
          ++pages;
        }
      }
    }
  }
  // Reached only when no page failed, so the number covers the whole run.
  std::printf("%d pages\n", pages);
  return kExitOk;
}

}  // namespace
}  // namespace lumiro::cli
