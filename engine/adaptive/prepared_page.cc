// prepared_page.cc - a page binarised for adaptive reading, inverted print
// turned over and small text scaled up (see prepared_page.h).
#include "engine/adaptive/prepared_page.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>

#include "image/grey_image.h"
#include "image/ink_bits.h"
#include "image/ink_components.h"
#include "image/page_view.h"
#include "image/quiet_leptonica.h"
#include "image/threshold.h"

namespace lumiro {
namespace {

constexpr double kMostlyInk = 0.5;       // a page with more ink than this is printed inverted
constexpr double kDenseRegion = 0.5;     // a region's share of ink to be a dark background,
constexpr double kSolidRegion = 0.93;    // and no more (a dark picture's few holes are no print)
constexpr double kLetterPaper = 0.5;     // share of its paper that the text-sized holes hold
constexpr int kLettersInRegion = 3;      // text-sized holes a dark background holds at least
constexpr double kRegionTexts = 3.0;     // and it is this many text sizes high and wide
constexpr int kMostScale = 4;
constexpr size_t kLeastComponents = 5;   // fewer components tell no text size
// Uneven paper: tiles of this many pixels whose paper (their 90th
// percentile level) the page's threshold would make ink, more than this
// share of the tiles.
constexpr int kTile = 64;
constexpr double kPaperPercentile = 0.9;
constexpr double kDarkTiles = 0.02;
constexpr double kSauvolaFactor = 0.34;  // Sauvola's k
constexpr int kSauvolaTile = 1024;       // pixels a side of the tiles Leptonica works in

struct PixFree {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixFree>;

bool IsInk(uint8_t v) { return v <= kSeparationThreshold; }

// The ink's components (levels <= kSeparationThreshold), labelled from the
// page's plane of ink bits.
InkComponents ComponentsOf(std::span<const uint8_t> levels, int rows, int cols) {
  return LabelInk(PageView::Of(levels, rows, cols).Ink(kSeparationThreshold));
}

// Levels below `threshold` ink (0), the others paper (255), as the import
// binarises a page.
std::vector<uint8_t> Binarised(std::span<const uint8_t> grey, int threshold) {
  std::vector<uint8_t> out(grey.size());
  if (threshold <= 0 || threshold > 255) {
    std::fill(out.begin(), out.end(), threshold <= 0 ? 255 : 0);
    return out;
  }
  const uint8_t t = static_cast<uint8_t>(threshold);
  for (size_t i = 0; i < grey.size(); ++i) out[i] = grey[i] < t ? 0 : 255;
  return out;
}


// The text's size: the upper quartile of the sizes (the larger of height
// and width) of the components that may be letters (at least two pixels,
// at most half the page's height or width: a line cut from a page is
// hardly higher than its letters), about the height of the letters with
// ascenders; the median would follow the fragments of broken print down.
double TextSize(const InkComponents& all, int rows, int cols) {
  std::vector<double> sizes;
  const int most = std::max(2, std::min(rows, cols) / 2);
  for (const InkComponent& c : all.components) {
    const int size = std::max(c.box.Height(), c.box.Width());
    if (size >= 2 && size <= most) sizes.push_back(size);
  }
  if (sizes.size() < kLeastComponents) return 0.0;
  const size_t quartile = sizes.size() * 3 / 4;
  std::nth_element(sizes.begin(), sizes.begin() + static_cast<ptrdiff_t>(quartile), sizes.end());
  return sizes[quartile];
}

// Whether the paper inside `box` (the holes of a dark component) holds at
// least kLettersInRegion components of about the text's height, and they
// hold most of its enclosed paper.  `outside` is set to the box's paper
// that reaches its edge (1; the dark ground's surroundings, not its holes).
bool HoldsLetters(std::span<const uint8_t> levels, int cols, const ComponentBox& box, double text,
                  std::vector<uint8_t>& outside) {
  const int h = box.Height(), w = box.Width();
  std::vector<uint8_t> paper(static_cast<size_t>(h) * static_cast<size_t>(w));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      paper[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(c)] =
          IsInk(levels[static_cast<size_t>(box.top + r) * static_cast<size_t>(cols) +
                       static_cast<size_t>(box.left + c)])
              ? 0
              : 1;
  const InkComponents holes = LabelInk(paper, h, w);
  outside.assign(paper.size(), 0);
  int letters = 0;
  int64_t all = 0, lettered = 0;
  for (const InkComponent& c : holes.components) {
    // Paper reaching the box's edge lies outside the dark ground (beside a
    // letter of the next line that touches it).
    if (c.box.top == 0 || c.box.left == 0 || c.box.bottom == h - 1 || c.box.right == w - 1) {
      for (const InkRun& run : holes.RunsOf(c))
        std::fill_n(outside.begin() + static_cast<ptrdiff_t>(run.row) * w + run.left,
                    run.right - run.left + 1, 1);
      continue;
    }
    all += c.pixels;
    // Letters that touch make one hole a word long: their height tells.
    const int size = c.box.Height();
    if (text > 0 ? (size >= 0.4 * text && size <= 3.0 * text) : size >= 3) {
      ++letters;
      lettered += c.pixels;
    }
  }
  return letters >= kLettersInRegion &&
         static_cast<double>(lettered) >= kLetterPaper * static_cast<double>(all);
}

// Inverts the levels inside `box` but where `outside` (box-sized) is set.
void InvertInside(std::vector<uint8_t>& levels, int cols, const ComponentBox& box,
                  const std::vector<uint8_t>& outside) {
  const int w = box.Width();
  for (int r = box.top; r <= box.bottom; ++r) {
    uint8_t* row = levels.data() + static_cast<size_t>(r) * static_cast<size_t>(cols);
    const uint8_t* skip = outside.data() + static_cast<size_t>(r - box.top) * static_cast<size_t>(w);
    for (int c = box.left; c <= box.right; ++c)
      if (skip[c - box.left] == 0) row[c] = static_cast<uint8_t>(255 - row[c]);
  }
}

void Invert(std::vector<uint8_t>& levels, int cols, const ComponentBox& box) {
  for (int r = box.top; r <= box.bottom; ++r) {
    uint8_t* row = levels.data() + static_cast<size_t>(r) * static_cast<size_t>(cols);
    for (int c = box.left; c <= box.right; ++c) row[c] = static_cast<uint8_t>(255 - row[c]);
  }
}

// The share of a page's tiles whose paper (their 90th percentile level)
// the page's threshold would make ink.
double DarkTiles(std::span<const uint8_t> grey, int rows, int cols, int threshold) {
  const int tileRows = (rows + kTile - 1) / kTile, tileCols = (cols + kTile - 1) / kTile;
  std::vector<std::array<uint32_t, 256>> histograms(static_cast<size_t>(tileCols));
  int dark = 0, tiles = 0;
  for (int tr = 0; tr < tileRows; ++tr) {
    for (auto& h : histograms) h.fill(0);
    const int top = tr * kTile, bottom = std::min(rows, top + kTile);
    for (int r = top; r < bottom; ++r) {
      const uint8_t* row = grey.data() + static_cast<size_t>(r) * static_cast<size_t>(cols);
      for (int c = 0; c < cols; ++c) ++histograms[static_cast<size_t>(c / kTile)][row[c]];
    }
    for (int tc = 0; tc < tileCols; ++tc) {
      const auto& h = histograms[static_cast<size_t>(tc)];
      const int width = std::min(cols, (tc + 1) * kTile) - tc * kTile;
      const double below = kPaperPercentile * static_cast<double>((bottom - top) * width);
      uint32_t seen = 0;
      int paper = 255;
      for (int v = 0; v < 256; ++v) {
        seen += h[static_cast<size_t>(v)];
        if (static_cast<double>(seen) > below) {
          paper = v;
          break;
        }
      }
      ++tiles;
      if (paper < threshold) ++dark;
    }
  }
  return tiles == 0 ? 0.0 : static_cast<double>(dark) / tiles;
}

size_t InkOf(const std::vector<uint8_t>& levels) {
  return static_cast<size_t>(std::count(levels.begin(), levels.end(), uint8_t{0}));
}

PixPtr PixOf(std::span<const uint8_t> levels, int rows, int cols) {
  PixPtr pix(pixCreate(cols, rows, 8));
  if (!pix) return pix;
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int r = 0; r < rows; ++r) {
    l_uint32* line = data + static_cast<ptrdiff_t>(r) * wpl;
    const uint8_t* from = levels.data() + static_cast<size_t>(r) * static_cast<size_t>(cols);
    for (int c = 0; c < cols; ++c) SET_DATA_BYTE(line, c, from[c]);
  }
  return pix;
}

// An 8-bit Pix's levels, or a 1-bit Pix's as 0 (ink) and 255.
std::vector<uint8_t> LevelsOf(PIX* pix) {
  const int w = pixGetWidth(pix), h = pixGetHeight(pix), depth = pixGetDepth(pix);
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
  const l_uint32* data = pixGetData(pix);
  const int wpl = pixGetWpl(pix);
  for (int r = 0; r < h; ++r) {
    const l_uint32* line = data + static_cast<ptrdiff_t>(r) * wpl;
    uint8_t* to = out.data() + static_cast<size_t>(r) * static_cast<size_t>(w);
    if (depth == 1) {
      for (int c = 0; c < w; ++c) to[c] = GET_DATA_BIT(line, c) != 0 ? 0 : 255;
    } else {
      for (int c = 0; c < w; ++c) to[c] = static_cast<uint8_t>(GET_DATA_BYTE(line, c));
    }
  }
  return out;
}

// The page binarised by Sauvola's local threshold, its window half-width
// `half`; empty when Leptonica cannot.
std::vector<uint8_t> LocallyBinarised(std::span<const uint8_t> grey, int rows, int cols, int half) {
  SilenceLeptonica();
  if (rows < 2 * half + 3 || cols < 2 * half + 3) return {};
  PixPtr pix = PixOf(grey, rows, cols);
  if (!pix) return {};
  const int nx = std::max(1, cols / kSauvolaTile), ny = std::max(1, rows / kSauvolaTile);
  PIX* out = nullptr;
  if (pixSauvolaBinarizeTiled(pix.get(), half, static_cast<l_float32>(kSauvolaFactor), nx, ny,
                              nullptr, &out) != 0 ||
      out == nullptr)
    return {};
  PixPtr bin(out);
  if (pixGetWidth(out) != cols || pixGetHeight(out) != rows) return {};
  return LevelsOf(out);
}

// `levels` scaled `factor` times with linear interpolation.
std::vector<uint8_t> ScaledUp(std::span<const uint8_t> levels, int rows, int cols, int factor) {
  SilenceLeptonica();
  PixPtr pix = PixOf(levels, rows, cols);
  if (!pix) return {};
  PixPtr scaled(factor == 2 ? pixScaleGray2xLI(pix.get())
                            : pixScaleGrayLI(pix.get(), static_cast<l_float32>(factor),
                                             static_cast<l_float32>(factor)));
  if (!scaled || pixGetWidth(scaled.get()) != cols * factor ||
      pixGetHeight(scaled.get()) != rows * factor)
    return {};
  return LevelsOf(scaled.get());
}

// The threshold for a page of small text scaled up (`scaled`, from
// `grey`): its strokes are one or two pixels wide, their pixels mixed with
// the paper's, and the page's own threshold thins or breaks them.  The ink
// keeps its amount instead: every pixel of `grey` holds ink in the share
// its level stands between the paper's mean and the ink's (the two classes
// `threshold` parts), and the scaled page's darkest pixels, as many as that
// ink covers, are ink.
int CoverageThreshold(std::span<const uint8_t> grey, std::span<const uint8_t> scaled, int threshold) {
  std::array<uint64_t, 256> histogram{};
  for (const uint8_t v : grey) ++histogram[v];
  double dark = 0, nDark = 0, light = 0, nLight = 0;
  for (int v = 0; v < 256; ++v) {
    const double n = static_cast<double>(histogram[static_cast<size_t>(v)]);
    (v < threshold ? dark : light) += n * v;
    (v < threshold ? nDark : nLight) += n;
  }
  if (nDark == 0 || nLight == 0) return threshold;
  const double paper = light / nLight, ink = dark / nDark;
  if (paper - ink < 1.0) return threshold;
  double covered = 0;
  for (int v = 0; v < 256; ++v)
    covered += static_cast<double>(histogram[static_cast<size_t>(v)]) *
               std::clamp((paper - v) / (paper - ink), 0.0, 1.0);
  std::array<uint64_t, 256> scaledHistogram{};
  for (const uint8_t v : scaled) ++scaledHistogram[v];
  const double wanted = covered * static_cast<double>(scaled.size()) / static_cast<double>(grey.size());
  double below = 0;
  for (int t = 0; t < 256; ++t) {
    below += static_cast<double>(scaledHistogram[static_cast<size_t>(t)]);
    if (below >= wanted) return std::max(t + 1, 1);
  }
  return 255;
}

// Sauvola's window half-width for text of `text` pixels.
int WindowFor(double text) {
  return std::clamp(static_cast<int>(std::lround(text > 0 ? 1.5 * text : 20.0)), 8, 64);
}

}  // namespace

double TextSizeOf(const PageView& page) {
  if (page.narrow.empty()) return 0.0;
  const InkComponents all = ComponentsOf(page.narrow, page.rows, page.cols);
  return TextSize(all, page.rows, page.cols);
}

CPreparedPage::CPreparedPage(const PageView& input, int threshold)
    : m_input(input), m_rows(input.rows), m_cols(input.cols) {
  if (input.narrow.empty() || input.rows <= 0 || input.cols <= 0) return;
  const size_t n = static_cast<size_t>(input.rows) * static_cast<size_t>(input.cols);
  const std::span<const uint8_t> grey = input.narrow.first(n);
  const bool binary = std::all_of(grey.begin(), grey.end(), [](uint8_t v) { return v == 0 || v == 255; });
  // The levels the page's grey is read as from here on (a binary page's
  // own, until a part of it is inverted), and their threshold.
  std::vector<uint8_t> source;
  const auto levels = [&] { return source.empty() ? grey : std::span<const uint8_t>(source); };
  const auto own = [&] {
    if (source.empty()) source.assign(grey.begin(), grey.end());
  };
  int greyThreshold = binary ? 128 : threshold;
  // The binary page read (m_levels; a binary page's own levels while empty).
  if (!binary) m_levels = Binarised(grey, greyThreshold);
  const auto binarised = [&] { return m_levels.empty() ? grey : std::span<const uint8_t>(m_levels); };
  const std::span<const uint8_t> first = binarised();
  const size_t inked = static_cast<size_t>(std::count(first.begin(), first.end(), uint8_t{0}));
  bool changed = !binary;
  // Mostly ink: printed inverted, or in a shadow that the threshold makes
  // ink.  The page's levels inverted and thresholded anew against
  // Sauvola's local threshold of the levels as they stand: the reading
  // with less ink is the page's (the other keeps a dark ground, or the
  // light paper, as ink).  A binary page mostly of ink is inverted.
  std::vector<ComponentBox> inverted;
  bool wholeInverted = false;
  if (static_cast<double>(inked) > kMostlyInk * static_cast<double>(n)) {
    std::vector<uint8_t> turned(grey.begin(), grey.end());
    Invert(turned, m_cols, {0, m_rows - 1, 0, m_cols - 1});
    const int turnedThreshold = binary ? 128 : ComputeThreshold(turned, m_rows, m_cols);
    std::vector<uint8_t> flipped = Binarised(turned, turnedThreshold);
    std::vector<uint8_t> local;
    if (!binary) local = LocallyBinarised(grey, m_rows, m_cols, WindowFor(0.0));
    if (local.empty() || InkOf(flipped) <= InkOf(local)) {
      wholeInverted = true;
      inverted.push_back({0, m_rows - 1, 0, m_cols - 1});
      source = std::move(turned);
      greyThreshold = turnedThreshold;
      m_levels = std::move(flipped);
    } else {
      m_levels = std::move(local);
      m_local = true;
    }
    changed = true;
  }
  InkComponents all = ComponentsOf(binarised(), m_rows, m_cols);
  double text = TextSize(all, m_rows, m_cols);
  // Dark regions whose holes are letters: white print on a black box.
  bool turned = false;
  for (const InkComponent& c : all.components) {
    const ComponentBox& b = c.box;
    const double area = static_cast<double>(b.Height()) * static_cast<double>(b.Width());
    if (b.Height() < 8 || b.Width() < 8) continue;
    if (text > 0 && (b.Height() < kRegionTexts * text || b.Width() < kRegionTexts * text)) continue;
    const double density = static_cast<double>(c.pixels) / area;
    if (density < kDenseRegion || density > kSolidRegion) continue;
    std::vector<uint8_t> outside;
    if (!HoldsLetters(binarised(), m_cols, b, text, outside)) continue;
    if (m_levels.empty()) m_levels.assign(grey.begin(), grey.end());
    own();
    InvertInside(m_levels, m_cols, b, outside);
    InvertInside(source, m_cols, b, outside);
    inverted.push_back(b);
    turned = true;
  }
  m_inverted = static_cast<int>(inverted.size());
  changed = changed || m_inverted > 0;
  if (turned) {
    all = ComponentsOf(binarised(), m_rows, m_cols);
    text = TextSize(all, m_rows, m_cols);
  }
  // Paper darker than the threshold in places (once the print is upright):
  // the local threshold.
  if (!binary && !m_local && DarkTiles(levels(), m_rows, m_cols, greyThreshold) > kDarkTiles) {
    std::vector<uint8_t> local = LocallyBinarised(levels(), m_rows, m_cols, WindowFor(text));
    if (!local.empty()) {
      m_levels = std::move(local);
      m_local = true;
      all = ComponentsOf(m_levels, m_rows, m_cols);
      text = TextSize(all, m_rows, m_cols);
    }
  }
  if (text > 0 && text < kSmallText) {
    const int factor =
        std::clamp(static_cast<int>(std::ceil(kReadableText / text)), 2, kMostScale);
    std::vector<uint8_t> scaled = ScaledUp(levels(), m_rows, m_cols, factor);
    const int rows = m_rows * factor, cols = m_cols * factor;
    if (!scaled.empty()) {
      const int t = binary ? 128 : CoverageThreshold(levels(), scaled, greyThreshold);
      std::vector<uint8_t> levels;
      if (m_local) levels = LocallyBinarised(scaled, rows, cols, WindowFor(text * factor));
      if (levels.empty()) levels = Binarised(scaled, t);
      m_levels = std::move(levels);
      m_rows = rows;
      m_cols = cols;
      m_scale = factor;
      changed = true;
    }
  }
  m_own = changed;
  if (!m_own) m_levels = {};
}

PageView CPreparedPage::View() const {
  if (!m_own) return m_input;
  return PageView::Of(std::span<const uint8_t>(m_levels), m_rows, m_cols);
}

ComponentBox CPreparedPage::ToInput(const ComponentBox& b) const {
  if (m_scale == 1) return b;
  const int s = m_scale;
  const auto clampRow = [&](int v) { return std::clamp(v, 0, m_input.rows - 1); };
  const auto clampCol = [&](int v) { return std::clamp(v, 0, m_input.cols - 1); };
  return {clampRow(b.top / s), clampRow(b.bottom / s), clampCol(b.left / s), clampCol(b.right / s)};
}

void CPreparedPage::ToInput(PageResult& result) const {
  if (m_scale == 1) return;
  const double s = m_scale;
  for (CharacterResult& c : result.characters) c.box = ToInput(c.box);
  for (ComponentBox& b : result.skipped) b = ToInput(b);
  for (LineGeometry& l : result.lines) {
    l.box = ToInput(l.box);
    l.baseline = (l.baseline + 0.5) / s - 0.5;
    l.xHeight /= s;
    l.ascender /= s;
  }
}

}  // namespace lumiro
