// sample_set.cc - pages through the recognition pipeline, components
// labelled by the glyphs whose ink they hold (see the header).
#include "tools/training/sample_set.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "io/bmp_file.h"
#include "io/bmp_import.h"
#include "engine/recognize_text.h"
#include "engine/exact/fixed_rules.h"
#include "tools/training/page_workers.h"

namespace lumiro::training {

// Renders text pages, sends them through import and separation, and turns the components into
// labelled feature samples. GenerateSamples lets worker threads claim page numbers; for each page,
// PlanPage draws the settings, LabelPage matches separated components to the renderer's glyph
// ownership, and ComponentFeatures measures those that train a class. Each page writes only its
// own result slot, and the slots are joined in page order once the workers have returned.
// IdealCharacter uses the same class mapping to tell what a faultless network would lead to after
// the size rules.
const char* PieceKindName(PieceKind kind) {
  switch (kind) {
    case PieceKind::kWhole:
      return "whole";
    case PieceKind::kStem:
      return "stem";
    case PieceKind::kDot:
      return "dot";
    case PieceKind::kHook:
      return "hook";
    case PieceKind::kComma:
      return "comma";
    case PieceKind::kMajor:
      return "major";
    case PieceKind::kFragment:
      return "fragment";
    case PieceKind::kMerged:
      return "merged";
    case PieceKind::kNoise:
      return "noise";
  }
  return "?";
}

int TrainingClass(char ch, PieceKind kind, int height, const LabelPolicy& policy) {
  // The size rules overrule the network for these heights.
  if (SizeRulesDecide(height)) return -1;
  // For example '0' gives 0, ':' gives 10 and 'i' gives 57; IdealCharacter adds '0' back to
  // reverse this.
  const auto cls = [](char c) { return static_cast<int>(c) - '0'; };
  switch (kind) {
    case PieceKind::kWhole:
    case PieceKind::kMajor:
      // The range is taken by character code, so it also admits the punctuation between the digits
      // and the letters, such as ':' and '?'.
      if (ch >= '0' && ch <= 'z') return cls(ch);
      // A full stop or comma the size rules miss (7 rows, or 14 and more):
      // the nearest classes are the colon and the semicolon.
      if (ch == '.') return cls(':');
      if (ch == ',') return cls(';');
      return -1;
    case PieceKind::kStem:
      if (ch == 'i') return cls(policy.iStem);
      if (ch == 'j') return cls('j');
      return -1;  // the stem of ! has no class of its own
    case PieceKind::kHook:
      return ch == '?' ? cls('?') : -1;
    // The glyph's character is not consulted: a dot from i, ?, or ; trains the same class, since
    // the piece alone does not show where it came from.
    case PieceKind::kDot:
      return cls(':');
    case PieceKind::kComma:
      return cls(';');
    case PieceKind::kFragment:
    case PieceKind::kMerged:
    case PieceKind::kNoise:
      return -1;
  }
  return -1;
}

namespace {

// One connected patch of ink. The box edges are inclusive, and LabelInk leaves `owners` sorted by
// glyph with one entry per glyph, so the counts add up to `size`.
struct Blob {
  int top = 0, bottom = 0, left = 0, right = 0;
  int size = 0;
  std::vector<std::pair<int, int>> owners;  // (glyph, pixels), glyph -1 = none
  int Count(int glyph) const {
    for (const auto& [g, n] : owners) {
      if (g == glyph) return n;
    }
    return 0;
  }
};

// 8-connected labelling of the ink (value 0) of a rows x cols page.
std::vector<Blob> LabelInk(std::span<const int32_t> pixels, int rows, int cols,
                           const RenderedPage& rendered) {
  // -1 marks a pixel not yet reached; any other value is the index of its blob.
  std::vector<int32_t> label(pixels.size(), -1);
  std::vector<Blob> blobs;
  std::vector<std::pair<int, int>> stack;
  std::vector<int> owners;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const size_t p = static_cast<size_t>(r) * cols + c;
      // Row-by-row scanning starts a new blob at its first unlabelled ink pixel, so blob indices
      // follow the order in which those first pixels are met.
      if (pixels[p] != 0 || label[p] >= 0) continue;
      const int id = static_cast<int>(blobs.size());
      Blob b;
      b.top = b.bottom = r;
      b.left = b.right = c;
      owners.clear();
      label[p] = id;
      stack.assign(1, {r, c});
      while (!stack.empty()) {
        const auto [y, x] = stack.back();
        stack.pop_back();
        ++b.size;
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        // The imported page can be larger than the rendered one, and the owner map covers only the
        // latter. Pixels beyond it count as unowned, and the map is indexed with the rendered
        // width, not `cols`.
        const bool inside = y < rendered.height && x < rendered.width;
        owners.push_back(inside ? rendered.owner[static_cast<size_t>(y) * rendered.width + x] : -1);
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int yy = y + dy, xx = x + dx;
            if (yy < 0 || yy >= rows || xx < 0 || xx >= cols) continue;
            const size_t q = static_cast<size_t>(yy) * cols + xx;
            if (pixels[q] != 0 || label[q] >= 0) continue;
            // Labelled when pushed, not when popped; otherwise several neighbours could push the
            // same pixel and it would be counted more than once.
            label[q] = id;
            stack.emplace_back(yy, xx);
          }
        }
      }
      // Sorting turns counting into measuring runs: owners 4, -1, 4, 4 become (-1, 1) and (4, 3).
      std::sort(owners.begin(), owners.end());
      for (size_t i = 0; i < owners.size();) {
        size_t j = i;
        while (j < owners.size() && owners[j] == owners[i]) ++j;
        b.owners.emplace_back(owners[i], static_cast<int>(j - i));
        i = j;
      }
      blobs.push_back(std::move(b));
    }
  }
  return blobs;
}

// Characters whose separate pieces are named by size or position. Others are judged only by the
// share of their ink a component holds.
bool IsMultiPart(char c) {
  return c == 'i' || c == 'j' || c == '!' || c == '?' || c == ':' || c == ';';
}

}  // namespace

// The page is labelled twice, by LabelInk for ownership and by SeparateCharacters for the
// numbering, and the two are joined through equal bounding boxes. `out` is left untouched on
// failure.
bool LabelPage(const RenderedPage& rendered, const LabelPolicy& policy, CPageImage& page,
               LabelledPage& out, std::string& error) {
  GreyPage bitmap;
  bitmap.width = rendered.width;
  bitmap.height = rendered.height;
  bitmap.grey = rendered.grey;
  const std::vector<uint8_t> file = EncodeBmp(bitmap);
  ImportedPage imported;
  if (PreparePage(file, imported, error) != 0) return false;
  const int rows = imported.height, cols = imported.width, threshold = imported.threshold;
  BinarisePage(imported);
  std::vector<int32_t> pixels(imported.grey.begin(), imported.grey.end());
  // Must run before the next statement, which moves `pixels` into the page image.
  const std::vector<Blob> blobs = LabelInk(pixels, rows, cols, rendered);
  page = CPageImage(std::move(pixels), rows, cols);
  const int count = page.SeparateCharacters();
  if (count < 0) {
    error = "separation failed";
    return false;
  }

  // Each glyph's ink and its pieces.
  const size_t glyphCount = rendered.glyphs.size();
  // Ink is counted after binarisation, so the percentages below refer to the pixels that survived
  // the threshold, not to all that the renderer drew.
  std::vector<int> glyphInk(glyphCount, 0);
  std::vector<std::vector<int>> pieces(glyphCount);
  for (size_t b = 0; b < blobs.size(); ++b) {
    for (const auto& [g, n] : blobs[b].owners) {
      if (g < 0) continue;
      glyphInk[static_cast<size_t>(g)] += n;
      pieces[static_cast<size_t>(g)].push_back(static_cast<int>(b));
    }
  }
  std::map<std::tuple<int, int, int, int>, int> byBox;  // -2 when two blobs share a box
  for (size_t b = 0; b < blobs.size(); ++b) {
    const auto key = std::make_tuple(blobs[b].top, blobs[b].bottom, blobs[b].left, blobs[b].right);
    const auto [it, fresh] = byBox.emplace(key, static_cast<int>(b));
    // An ambiguous box cannot tell which blob is meant, so it is treated below like a box with no
    // match.
    if (!fresh) it->second = -2;
  }

  out = LabelledPage{};
  out.threshold = threshold;
  out.componentCount = count;
  out.separation = page.GetSeparation();
  out.components.reserve(static_cast<size_t>(count));
  // Component numbers start at 1 and every path through the loop appends exactly one entry, so
  // component k is always at index k - 1.
  for (int k = 1; k <= count; ++k) {
    LabelledComponent lc;
    lc.k = k;
    page.GetComponentSize(k, lc.height, lc.width);
    const ComponentBox& box = page.Box(k);
    const auto it = byBox.find(std::make_tuple(box.top, box.bottom, box.left, box.right));
    // Without a matching blob the defaults stand: noise, no glyph and no training class, with only
    // the number and size filled in.
    if (it == byBox.end() || it->second < 0) {
      out.components.push_back(lc);
      continue;
    }
    const Blob& blob = blobs[static_cast<size_t>(it->second)];
    int main = -1, mainCount = 0;
    for (const auto& [g, n] : blob.owners) {
      // The strict comparison gives a tie to the lower glyph index, because the owners are sorted.
      if (g >= 0 && n > mainCount) {
        main = g;
        mainCount = n;
      }
    }
    // More than half of the ink must be unowned: of 10 pixels, 5 unowned still allow a glyph, 6
    // make noise.
    if (main < 0 || 2 * blob.Count(-1) > blob.size) {
      out.components.push_back(lc);  // noise
      continue;
    }
    lc.glyph = main;
    lc.ch = AsciiCharacter(rendered.glyphs[static_cast<size_t>(main)].ch);
    bool merged = false;
    for (const auto& [g, n] : blob.owners) {
      // Either limit is enough. Two pixels of a 20-pixel glyph count as touching, two of a
      // 21-pixel glyph do not; the relative limit catches tiny glyphs that the fixed one would
      // miss.
      if (g >= 0 && g != main && (n >= 3 || 10 * n >= glyphInk[static_cast<size_t>(g)]))
        merged = true;
    }
    const int ink = glyphInk[static_cast<size_t>(main)];
    if (merged) {
      lc.kind = PieceKind::kMerged;
    } else if (100 * mainCount >= 97 * ink) {
      // With 200 pixels of ink, 194 are enough. An i whose dot has fused with its stem also lands
      // here, because this test precedes the one for multi-part characters.
      lc.kind = PieceKind::kWhole;
    } else if (IsMultiPart(lc.ch)) {
      // The glyph's largest piece and where this one lies against it.
      int largest = -1, largestCount = 0, topmost = -1;
      // Pieces are ranked by the pixels they hold of this glyph, not by blob size, so stray
      // foreign ink does not affect the choice. Ties keep the earlier blob.
      for (const int b : pieces[static_cast<size_t>(main)]) {
        const Blob& other = blobs[static_cast<size_t>(b)];
        const int n = other.Count(main);
        if (n > largestCount) {
          largest = b;
          largestCount = n;
        }
        if (topmost < 0 || other.top < blobs[static_cast<size_t>(topmost)].top) topmost = b;
      }
      const Blob& big = blobs[static_cast<size_t>(largest)];
      const bool isLargest = largest == it->second;
      switch (lc.ch) {
        case 'i':
        case 'j':
        case '!':
          // A dot must lie entirely above the stem's first row: with the stem starting at row 12,
          // a piece ending at row 11 is a dot and one ending at row 12 is a fragment.
          lc.kind = isLargest               ? PieceKind::kStem
                    : blob.bottom < big.top ? PieceKind::kDot
                                            : PieceKind::kFragment;
          break;
        case '?':
          // The mirror image of the case above: the dot of ? must start below the last row of the
          // hook.
          lc.kind = isLargest               ? PieceKind::kHook
                    : blob.top > big.bottom ? PieceKind::kDot
                                            : PieceKind::kFragment;
          break;
        case ':':
          lc.kind = PieceKind::kDot;
          break;
        default:  // ';'
          lc.kind = topmost == it->second ? PieceKind::kDot : PieceKind::kComma;
          break;
      }
    } else {
      // With 200 pixels of ink, 170 to 193 make a major piece; fewer make a fragment, which trains
      // nothing.
      lc.kind = 100 * mainCount >= 85 * ink ? PieceKind::kMajor : PieceKind::kFragment;
    }
    lc.trainClass = TrainingClass(lc.ch, lc.kind, lc.height, policy);
    out.components.push_back(lc);
  }
  return true;
}

// Characters without a class start as '#', but they too pass through the size rules, which have
// the last word.
char IdealCharacter(const LabelledComponent& c, const LabelPolicy& policy) {
  char ch = '#';
  if (c.trainClass >= 0) {
    ch = static_cast<char>('0' + c.trainClass);
  } else if (c.kind == PieceKind::kWhole || c.kind == PieceKind::kMajor ||
             c.kind == PieceKind::kStem || c.kind == PieceKind::kDot ||
             c.kind == PieceKind::kHook || c.kind == PieceKind::kComma) {
    // Rule-decided heights: what the network says does not matter.
    const int cls = TrainingClass(c.ch, c.kind, 7, policy);
    ch = cls >= 0 ? static_cast<char>('0' + cls) : '#';
  }
  // The confidence is given as 1.0 to stand for a perfect network, while the height and width are
  // the component's real ones.
  return ApplySizeRules(ch, 1.0, c.height, c.width);
}

// Needs a separated page and the threshold that page was imported with. The features are read only
// if the box was accepted, as GetFeatures works on what SetBox left in `input`.
bool ComponentFeatures(const CPageImage& page, int k, int threshold, CCharacterInput& input,
                       std::span<double> features) {
  if (!page.IsSeparated() || k < 1 || k > page.ComponentCount()) return false;
  const PageView view = PageView::Of(page.Pixels(), page.Rows(), page.Cols());
  return input.SetBox(view, page.Box(k), threshold) == CharacterStep::kNone &&
         input.GetFeatures(features) == CharacterStep::kNone;
}

namespace {

// Everything random about a page, settled before rendering starts.
struct PagePlan {
  int font = 0;
  double size = 12.0;
  int variant = 0;
  PageLayout layout;
  Degradation degradation;
  uint64_t seed = 0;
  std::vector<std::string> lines;
};

// The generator is seeded from the run's seed and the page number, so no state passes between
// pages. The order of the draws is part of the result: adding, removing or moving one changes the
// pages made from a given seed.
PagePlan PlanPage(const std::vector<std::string>& lines, const SampleOptions& o, int p) {
  PagePlan plan;
  CSplitMix rng(MixSeed(o.seed, static_cast<uint64_t>(p)));
  plan.seed = rng.Next();
  // Fonts take turns rather than being drawn: with three fonts, pages 0, 3 and 6 use the first.
  plan.font = p % static_cast<int>(o.fontPaths.size());
  plan.size = o.sizes[static_cast<size_t>(rng.Below(static_cast<int>(o.sizes.size())))];
  const double u = rng.Uniform();
  // One draw splits three ways. With shares of 0.25 and 0.4, a value of 0.1 gives black and white,
  // 0.5 degraded grey and 0.8 clean grey.
  plan.variant = u < o.blackWhiteShare ? 2 : u < o.blackWhiteShare + o.degradedShare ? 1 : 0;
  plan.layout.pointSize = plan.size;
  plan.layout.kerning = rng.Uniform() < o.kerningShare;
  const int t = rng.Below(10);
  // Of the ten equally likely values, five give no tracking, three give 1 and two give 2.
  plan.layout.tracking = t < 5 ? 0 : t < 8 ? 1 : 2;
  plan.layout.lineSpacing = rng.Uniform(1.1, 1.5);
  plan.layout.width = o.pageWidth;
  plan.layout.margin = 40;
  Degradation& d = plan.degradation;
  if (plan.variant >= 1) {
    d.embolden = rng.Uniform(-0.2, 0.4);
    d.blurSigma = rng.Uniform() < 0.7 ? rng.Uniform(0.3, 0.9) : 0.0;
    d.noiseSigma = plan.variant == 1 ? rng.Uniform(0.0, 10.0) : rng.Uniform(0.0, 4.0);
    // Paper falls in 221 to 255 and ink in 0 to 59, so the two ranges stay well apart.
    d.paper = 255 - rng.Below(35);
    d.ink = rng.Below(60);
  }
  d.blackAndWhite = plan.variant == 2;
  const int start = rng.Below(static_cast<int>(lines.size()));
  for (int i = 0; i < o.linesPerPage; ++i) {
    // Wraps at the end of the text: with 100 lines and a start at 95, twelve lines are 95 to 99
    // and then 0 to 6. A text shorter than a page repeats.
    plan.lines.push_back(lines[static_cast<size_t>(start + i) % lines.size()]);
  }
  return plan;
}

// What one page yields. `ok` turns false only for errors that must fail the whole run; a skipped
// page keeps it true and has no samples.
struct PageResult {
  std::vector<Sample> samples;
  SampleStats stats;
  std::string error;
  bool ok = true;
};

}  // namespace

bool GenerateSamples(const std::vector<std::string>& lines, const SampleOptions& options,
                     std::vector<Sample>& samples, SampleStats& stats, std::string& error,
                     const std::function<void(int)>& progress) {
  if (lines.empty() || options.fontPaths.empty() || options.sizes.empty()) {
    error = "no text, font or size to make samples from";
    return false;
  }
  // Sized once before the threads start, so slots never move while workers hold references to
  // them. A negative page count becomes zero.
  std::vector<PageResult> results(static_cast<size_t>(std::max(options.pages, 0)));
  std::atomic<int> next{0};
  CPageCounter counter(progress);
  const auto worker = [&]() {
    // Typefaces, the character input and the page image belong to one worker each and are reused
    // across its pages, so they need no locking.
    std::vector<CTypeface> faces(options.fontPaths.size());
    for (size_t f = 0; f < faces.size(); ++f) {
      std::string e;
      if (!faces[f].Open(options.fontPaths[f], e)) {
        // Every page of this font fails with the message.
      }
    }
    CCharacterInput input;
    CPageImage page;
    // The atomic increment hands each page number to exactly one worker, and faster workers simply
    // claim more pages.
    for (int p = next++; p < options.pages; p = next++) {
      PageResult& res = results[static_cast<size_t>(p)];
      const PagePlan plan = PlanPage(lines, options, p);
      CTypeface& face = faces[static_cast<size_t>(plan.font)];
      if (face.Path().empty()) {
        res.ok = false;
        res.error = options.fontPaths[static_cast<size_t>(plan.font)] + ": cannot open the font";
        continue;
      }
      RenderedPage rendered;
      LabelledPage labelled;
      PageLayout layout = plan.layout;
      // Wide enough for the longest line.
      double widest = 0.0;
      for (const std::string& l : plan.lines) {
        double w = 0.0;
        for (const char c : l) w += face.Advance(c, layout) + layout.tracking;
        widest = std::max(widest, w);
      }
      // The width only ever grows. With a margin of 40, a widest line of 1500.7 needs 1500 + 80 +
      // 16 = 1596, which replaces a planned 1500.
      layout.width = std::max(layout.width, static_cast<int>(widest) + 2 * layout.margin + 16);
      if (!RenderLines(plan.lines, face, layout, plan.degradation, plan.seed, rendered,
                       res.error)) {
        res.ok = false;
        continue;
      }
      if (!LabelPage(rendered, options.policy, page, labelled, res.error)) {
        // A page the import or separation cannot take (a threshold inside
        // the paper's noise gives one huge component) yields no samples.
        res.error.clear();
        res.stats.skippedPages = 1;
        continue;
      }
      res.stats.pages = 1;
      res.stats.touchingPages = rendered.touching ? 1 : 0;
      for (const LabelledComponent& lc : labelled.components) {
        ++res.stats.components;
        // The kind's numeric value is the index, so `byKind` must have as many entries as
        // PieceKind has values.
        ++res.stats.byKind[static_cast<size_t>(lc.kind)];
        if (SizeRulesDecide(lc.height)) {
          ++res.stats.ruleDecided;
        }
        // Placed after the counting, so the statistics cover components that train nothing as
        // well.
        if (lc.trainClass < 0) continue;
        Sample s;
        if (!ComponentFeatures(page, lc.k, labelled.threshold, input, s.features)) {
          ++res.stats.tooBig;
          continue;
        }
        s.cls = static_cast<int16_t>(lc.trainClass);
        s.ch = lc.ch;
        s.kind = lc.kind;
        s.font = static_cast<uint8_t>(plan.font);
        // Half points keep sizes such as 10.5 exact, here as 21; the byte holds sizes up to 127.5
        // points.
        s.halfPoints = static_cast<uint8_t>(std::lround(plan.size * 2.0));
        s.variant = static_cast<uint8_t>(plan.variant);
        s.height = static_cast<int16_t>(lc.height);
        s.width = static_cast<int16_t>(lc.width);
        res.samples.push_back(s);
      }
      res.samples.shrink_to_fit();  // pages wait for the others: no slack
      counter.PageDone();
    }
  };
  // All workers have returned after this call, so the slots can be read without a lock.
  RunWorkers(options.threads, worker);

  samples.clear();
  stats = SampleStats{};
  // Reserved at once and filled page by page, each page freed as soon as it
  // is copied: the samples are held once, not twice.
  size_t total = 0;
  for (const PageResult& r : results) total += r.samples.size();
  samples.reserve(total);
  for (PageResult& r : results) {
    // Slots are checked in page order, so the failure with the lowest page number supplies the
    // message, whichever thread met an error first. Samples and statistics of the pages before it
    // stay in the outputs.
    if (!r.ok) {
      error = r.error;
      return false;
    }
    stats.pages += r.stats.pages;
    stats.components += r.stats.components;
    for (size_t i = 0; i < stats.byKind.size(); ++i) stats.byKind[i] += r.stats.byKind[i];
    stats.ruleDecided += r.stats.ruleDecided;
    stats.tooBig += r.stats.tooBig;
    stats.touchingPages += r.stats.touchingPages;
    stats.skippedPages += r.stats.skippedPages;
    samples.insert(samples.end(), r.samples.begin(), r.samples.end());
    r.samples.clear();
    r.samples.shrink_to_fit();
  }
  return true;
}

}  // namespace lumiro::training
