// cmd_render.cc - `lumiro render`: pages with ground truth for `lumiro
// eval`, set as print is set (the font's own advances, the least tracking
// that keeps glyphs apart), clean or with mild scan-like degradation.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/training_setup.h"
#include "engine/bitmap_file.h"
#include "engine/writing_pass.h"
#include "tools/training/page_renderer.h"
#include "tools/training/sample_set.h"

namespace lumiro::cli {
namespace {

namespace fs = std::filesystem;

// Renders one page for each combination of font, size, variant and text, as a grey bitmap with two
// text files beside it. RunRender reads all the options first and writes nothing until they are
// accepted. For each page it then sets up the layout and degradation, has the text rendered, saves
// the bitmap and the text as laid out, and sends the page through labelling and the writing pass
// to learn what the rules alone make of it. The page's name ties this together: it names the three
// files and, hashed, goes into the page's seed.
constexpr const char* kUsage =
    "Usage: lumiro render -o DIR [OPTIONS] [TEXT...]\n"
    "\n"
    "Renders each text file as a 300 dpi 8-bit grey page DIR/NAME.bmp with its\n"
    "truth DIR/NAME.txt (the text as laid out, one line per printed line) and\n"
    "DIR/NAME.rules.txt (what a network without a single error would read,\n"
    "so that `lumiro eval` can tell the fixed rules' errors from the weights').\n"
    "NAME is FONT-SIZEpt-VARIANT-TEXT.  Without TEXT the evaluation texts of\n"
    "data/texts/eval are rendered.\n"
    "\n"
    "  -o DIR          output directory (created when missing)\n"
    "  --fonts LIST    fonts as for `lumiro train` (default: all three)\n"
    "  --sizes LIST    point sizes (default 10,12,14)\n"
    "  --variants LIST clean, light (a light scan), mild (more blur and noise,\n"
    "                  grey paper), thick and thin (mild with bolder or thinner\n"
    "                  strokes), bw (pure black and white) (default clean,mild)\n"
    "  --embolden PX   thicken (or, negative, thin) every stroke by PX pixels\n"
    "  --tracking N    extra pixels between glyphs (default: the least that keeps\n"
    "                  the page's glyphs from touching)\n"
    "  --kerning       apply the font's kerning table\n"
    "  --width W       page width in pixels (default 2000)\n"
    "  --seed S        seed of the sub-pixel placement and noise (default 1)\n"
    "  --i-stem l|i    what the perfect network of NAME.rules.txt reads an i's\n"
    "                  stem as, as for `lumiro train` (default i)\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "lumiro render: %s\n%s", problem.c_str(), kUsage);
  return kExitUsage;
}

// Resets d and fills it in for the named variant. False means an unknown name, and d then holds
// the mild values, so a caller must go by the result. The variants thick and thin are mild with
// only the stroke weight changed: thick is blur 0.6, noise 5, paper 236, ink 28 and embolden 0.3.
bool VariantDegradation(const std::string& name, training::Degradation& d) {
  d = training::Degradation{};
  if (name == "clean") return true;
  if (name == "bw") {
    d.blackAndWhite = true;
    return true;
  }
  if (name == "light") {
    // A light scan: a little softness and noise (the bundled example page).
    d.blurSigma = 0.4;
    d.noiseSigma = 4.0;
    d.paper = 240;
    d.ink = 24;
    return true;
  }
  // Mild scan: soft focus, sensor noise, off-white paper and grey ink.
  d.blurSigma = 0.6;
  d.noiseSigma = 5.0;
  d.paper = 236;
  d.ink = 28;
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
    // The cast makes bytes above 127 hash alike whether the platform's char is signed or not; a
    // negative char would be sign-extended and change the upper bits of h too.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// Gives the tag that starts a page's name: LiberationSerif-Regular.ttf becomes liberation, and a
// stem that matches none of the three, with case counting, is used unchanged. The tag is part of
// the hashed name, so changing it also changes the seeds of that font's pages.
std::string FontTag(const std::string& path) {
  const std::string stem = fs::path(path).stem().string();
  if (stem.find("Liberation") != std::string::npos) return "liberation";
  if (stem.find("termes") != std::string::npos) return "termes";
  if (stem.find("FreeSerif") != std::string::npos) return "freeserif";
  return stem;
}

bool WriteText(const fs::path& path, const std::string& text) {
  // Binary mode keeps the line ends as they stand in the text on every platform.
  std::ofstream out(path, std::ios::binary);
  return static_cast<bool>(out << text);
}

// What the fixed rules make of the page when every component is classified
// as a perfect network would.
std::string RulesOnlyText(const training::RenderedPage& rendered,
                          const training::LabelPolicy& policy, std::string& error) {
  CPageImage page;
  training::LabelledPage labelled;
  if (!training::LabelPage(rendered, policy, page, labelled, error)) return {};
  // One slot per component number plus two: with 3 components there are 5 slots, slot 0 holds a
  // space and each labelled component fills slot k. A slot that no component fills stays NUL, and
  // a k of componentCount + 2 or more would write past the end.
  std::string slots(static_cast<size_t>(labelled.componentCount) + 2, '\0');
  slots[0] = ' ';
  for (const training::LabelledComponent& c : labelled.components) {
    slots[static_cast<size_t>(c.k)] = training::IdealCharacter(c, policy);
  }
  return RunText(RunWritingPass(slots, labelled.componentCount, labelled.separation));
}

}  // namespace

int RunRender(std::span<char*> args) {
  std::string outDir;
  std::vector<std::string> fonts = DefaultFontPaths(), texts, variants = {"clean", "mild"};
  std::vector<double> sizes = {10, 12, 14};
  training::PageLayout layout;
  layout.width = 2000;
  layout.margin = 150;
  uint64_t seed = 1;
  double embolden = 0.0;
  bool haveEmbolden = false;
  training::LabelPolicy policy;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string a = args[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (a == "--kerning") {
      layout.kerning = true;
      continue;
    }
    if (!a.empty() && a[0] == '-') {
      if (i + 1 >= args.size()) return Usage(a + " needs a value");
      // The next argument is taken as the value even when it starts with a dash, so that
      // --embolden -0.15 works.
      const std::string v = args[++i];
      double d = 0.0;
      if (a == "-o") {
        outDir = v;
      } else if (a == "--fonts") {
        fonts.clear();
        size_t start = 0;
        // Without a further comma, find gives npos and min turns it into the length, so the last
        // piece ends there and start moves past it. For "a,b" start goes 0, 2, 4 and the loop
        // stops, as 4 is over 3. The <= keeps the empty piece after a trailing comma, rather than
        // dropping it silently.
        while (start <= v.size()) {
          const size_t end = std::min(v.find(',', start), v.size());
          const std::string p = ResolveFont(v.substr(start, end - start));
          if (p.empty()) return Usage("no font file " + v.substr(start, end - start));
          fonts.push_back(p);
          start = end + 1;
        }
      } else if (a == "--sizes") {
        if (!ParseNumberList(v, sizes)) return Usage("--sizes needs numbers separated by commas");
      } else if (a == "--variants") {
        variants.clear();
        size_t start = 0;
        while (start <= v.size()) {
          const size_t end = std::min(v.find(',', start), v.size());
          training::Degradation d0;
          variants.push_back(v.substr(start, end - start));
          // Only the answer matters here and d0 is dropped; checking the names now lets the render
          // loop ignore the result of the same call.
          if (!VariantDegradation(variants.back(), d0))
            return Usage("unknown variant " + variants.back());
          start = end + 1;
        }
      } else if (a == "--embolden") {
        if (!ParseNumber(v, embolden) || embolden < -2.0 || embolden > 2.0) {
          return Usage("--embolden needs a number from -2 to 2");
        }
        // A flag rather than a test for zero, because --embolden 0 is a real request: it brings
        // thick from 0.3 back to 0.
        haveEmbolden = true;
      } else if (a == "--tracking") {
        if (!ParseCount(v, layout.tracking)) return Usage("--tracking needs a whole number");
      } else if (a == "--width") {
        if (!ParseCount(v, layout.width) || layout.width < 400)
          return Usage("--width needs a number of 400 or more");
      } else if (a == "--i-stem") {
        if (v != "l" && v != "i") return Usage("--i-stem is l or i");
        policy.iStem = v[0];
      } else if (a == "--seed") {
        if (!ParseNumber(v, d) || d < 0) return Usage("--seed needs a whole number");
        seed = static_cast<uint64_t>(d);
      } else {
        return Usage("unknown option " + a);
      }
    } else {
      texts.push_back(a);
    }
  }
  if (outDir.empty()) return Usage("no output directory given (-o)");
  if (fonts.empty()) return Usage("no font found");
  if (texts.empty()) {
    std::error_code ec;
    // With ec the iterator does not throw on a missing directory but starts at its end, so texts
    // stays empty and the message below is given.
    for (const auto& e : fs::directory_iterator(DefaultTextDir("eval"), ec)) {
      if (e.path().extension() == ".txt") texts.push_back(e.path().string());
    }
    // Directory order is unspecified; sorting gives the same order of pages on every run.
    std::sort(texts.begin(), texts.end());
    if (texts.empty()) return Usage("no text given and no evaluation texts found");
  }
  std::error_code ec;
  // With ec a failure does not throw; if the directory is not there, the first page's files cannot
  // be opened and the run ends with status 1.
  fs::create_directories(outDir, ec);
  int pages = 0;
  for (const std::string& font : fonts) {
    training::CTypeface face;
    std::string error;
    if (!face.Open(font, error)) {
      std::fprintf(stderr, "lumiro render: %s\n", error.c_str());
      return kExitUsage;
    }
    for (const double size : sizes) {
      for (const std::string& variant : variants) {
        for (const std::string& textPath : texts) {
          std::ifstream in(textPath, std::ios::binary);
          if (!in) {
            std::fprintf(stderr, "lumiro render: %s: cannot be read\n", textPath.c_str());
            return kExitUsage;
          }
          const std::string text((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
          // A copy for each page, so that the shared layout keeps only what the options set.
          training::PageLayout l = layout;
          l.pointSize = size;
          training::Degradation d;
          VariantDegradation(variant, d);
          if (haveEmbolden) d.embolden = embolden;
          char sizeTag[32];
          // %g drops needless zeros: 10 gives 10pt and 10.5 gives 10.5pt.
          std::snprintf(sizeTag, sizeof sizeTag, "%gpt", size);
          const std::string name = FontTag(font) + "-" + sizeTag + "-" + variant + "-" +
                                   fs::path(textPath).stem().string();
          training::RenderedPage page;
          // The seed comes from the user's seed and the page's own name, not from a running count,
          // so a page gets the same seed whichever other fonts, sizes or texts are rendered with
          // it.
          if (!training::RenderText(text, face, l, d, training::MixSeed(seed, NameHash(name)), page,
                                    error)) {
            std::fprintf(stderr, "lumiro render: %s: %s\n", name.c_str(), error.c_str());
            return kExitFailed;
          }
          GreyBitmap bmp;
          bmp.width = page.width;
          bmp.height = page.height;
          bmp.pixels = page.grey;
          const std::vector<uint8_t> file = EncodeGreyBitmap(bmp);
          const fs::path base = fs::path(outDir) / name;
          std::ofstream out(base.string() + ".bmp", std::ios::binary);
          out.write(reinterpret_cast<const char*>(file.data()),
                    static_cast<std::streamsize>(file.size()));
          const std::string rules = RulesOnlyText(page, policy, error);
          // The stream is tested after the write, so this catches a failed open as well as a
          // failed write. The tests stop at the first failure; pages finished earlier stay on
          // disk.
          if (!out || !WriteText(base.string() + ".txt", training::PageText(page)) ||
              !WriteText(base.string() + ".rules.txt", rules)) {
            std::fprintf(stderr, "lumiro render: %s: cannot be written\n", base.string().c_str());
            return kExitFailed;
          }
          std::printf("%s.bmp  %dx%d, tracking %d%s\n", base.string().c_str(), page.width,
                      page.height, page.tracking, page.touching ? ", some glyphs touch" : "");
          ++pages;
        }
      }
    }
  }
  std::printf("%d pages\n", pages);
  return kExitOk;
}

}  // namespace lumiro::cli
