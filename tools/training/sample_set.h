// sample_set.h - labelled training samples made by the recognition pipeline
// itself.
//
// A rendered page goes through exactly what a recognition run does with a
// scanned page: the import's padding and threshold T (PreparePage on the
// page encoded as an 8-bit BMP), the page of 0 (grey < T) and 255 values,
// separation, and per component the copy of its box, BuildBitmap(T),
// ExtractFeatures and GetFeatures.  So a sample's 336 features are the very
// numbers the network will be given.
//
// Labelling: the page's own 8-connected labelling of the same ink gives each
// component's pixels; the renderer's owner map says which glyph every pixel
// came from.  A component is one whole glyph, one piece of a glyph that is
// drawn in several pieces (the stem and dot of i and j, the hook and dot of
// ?, the dots of :, the dot and comma of ;), a fragment of a glyph that broke
// apart, several touching glyphs, or noise.  Which of these train which
// class is TrainingClass's decision; docs/training.md gives the reasons.
#ifndef LUMIRO_TOOLS_TRAINING_SAMPLE_SET_H
#define LUMIRO_TOOLS_TRAINING_SAMPLE_SET_H

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/character_input.h"
#include "engine/core/ranking.h"
#include "image/char_image.h"
#include "image/grey_image.h"
#include "image/separation.h"
#include "tools/training/page_renderer.h"

namespace lumiro::training {

inline constexpr int kFeatureCount = lumiro::kFeatureCount;
inline constexpr int kClasses = kClassCount;
inline constexpr int kSampleLength = kFeatureCount + kClasses;

enum class PieceKind : uint8_t {
  kWhole,     // the whole glyph in one component
  kStem,      // the largest piece of i, j or !
  kDot,       // a dot of i, j, ?, !, : or ; (or of a full stop)
  kHook,      // the upper piece of ?
  kComma,     // the lower piece of ;
  kMajor,     // most (85 % or more) of a glyph whose small rest broke off
  kFragment,  // a small broken-off part of a glyph
  kMerged,    // ink of several glyphs that touch
  kNoise,     // ink of no glyph
};
const char* PieceKindName(PieceKind kind);

struct LabelledComponent {
  int k = 0;  // component number, 1..count
  int height = 0, width = 0;
  int glyph = -1;  // index into RenderedPage::glyphs of the main glyph, -1 for noise
  char ch = 0;     // that glyph's character
  PieceKind kind = PieceKind::kNoise;
  int trainClass = -1;  // the class this component trains, -1 none
};

struct LabelledPage {
  int threshold = 0;                          // the import's threshold T
  int componentCount = 0;                     // separation's count
  Separation separation;                      // boxes and marks
  std::vector<LabelledComponent> components;  // components 1..count in order
};

// What the stem of an i trains: the letter i (the default: where the dot is
// too tall for the full-stop rule, as at 14 points and more, the stem alone
// must read "i") or the letter l (a short stem looks like an l after the
// 32 x 32 stretch, and both l and i merge with a following full stop into
// "i").
struct LabelPolicy {
  char iStem = 'i';
};

// The class a component trains, or -1.  Components 1 to 6 or 8 to 13 rows
// high never train: the size rules decide them whatever the network says.
int TrainingClass(char ch, PieceKind kind, int height, const LabelPolicy& policy);

// Imports, separates and labels a rendered page.  `page` receives the page
// image as recognition builds it (separated).  Pages may be labelled on many
// threads at once.  Returns false with a message when the page cannot be
// imported or separated.
bool LabelPage(const RenderedPage& rendered, const LabelPolicy& policy, CPageImage& page,
               LabelledPage& out, std::string& error);

// The character a perfect network would give component `c` (its training
// class, or the glyph's own character where that is a class), after the size
// and confidence rules; '#' for ink no class can name (touching glyphs,
// noise, fragments, glyphs outside the classes that the rules leave alone).
char IdealCharacter(const LabelledComponent& c, const LabelPolicy& policy);

// The 336 features of component k through the recognition's own
// per-character road (character_input.h).  `input` is reused between calls.
// False when the box is larger than the character stage accepts or a step
// fails.
bool ComponentFeatures(const CPageImage& page, int k, int threshold, CCharacterInput& input,
                       std::span<double> features);

// One sample: features, the class and where it came from.
struct Sample {
  std::array<double, kFeatureCount> features{};
  int16_t cls = -1;
  char ch = 0;
  PieceKind kind = PieceKind::kWhole;
  uint8_t font = 0;
  uint8_t halfPoints = 0;  // size in half points
  uint8_t variant = 0;     // 0 clean grey, 1 degraded grey, 2 black and white
  int16_t height = 0, width = 0;
};

// Generation settings of a sample set.
struct SampleOptions {
  std::vector<std::string> fontPaths;
  std::vector<double> sizes;  // point sizes, drawn uniformly
  int pages = 0;
  double degradedShare = 0.4;     // grey pages with scan-like degradation
  double blackWhiteShare = 0.25;  // pages of pure black and white
  double kerningShare = 0.5;      // pages set with the font's kerning
  int pageWidth = 1500;
  int linesPerPage = 12;
  uint64_t seed = 1;
  int threads = 1;
  LabelPolicy policy;
};

// Statistics of a generation.
struct SampleStats {
  int pages = 0;
  int64_t components = 0;
  std::array<int64_t, 9> byKind{};  // PieceKind counts
  int64_t ruleDecided = 0;          // components the size rules decide
  int64_t tooBig = 0;
  int64_t touchingPages = 0;
  int64_t skippedPages = 0;  // pages separation could not take
};

// Renders `options.pages` pages of lines taken from `lines` (page p starts
// at a line chosen from the seed and p) and collects a sample of every
// component that trains a class.  Page p depends only on the options, the
// seed and p; samples come out in page order whatever the thread count.
// `progress` (may be empty) is called with the pages done.  False with a
// message on a font or import failure.
bool GenerateSamples(const std::vector<std::string>& lines, const SampleOptions& options,
                     std::vector<Sample>& samples, SampleStats& stats, std::string& error,
                     const std::function<void(int)>& progress = {});

}  // namespace lumiro::training

#endif  // LUMIRO_TOOLS_TRAINING_SAMPLE_SET_H
