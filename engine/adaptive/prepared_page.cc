// prepared_page.cc - inverted print turned over and small text scaled up
// before adaptive reading (see prepared_page.h).
#include "engine/adaptive/prepared_page.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>

#include "image/grey_image.h"
#include "image/ink_components.h"
#include "image/quiet_leptonica.h"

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

struct PixFree {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixFree>;

bool IsInk(uint8_t v) { return v <= kSeparationThreshold; }

std::vector<uint8_t> MaskOf(std::span<const uint8_t> levels) {
  std::vector<uint8_t> ink(levels.size());
  for (size_t i = 0; i < ink.size(); ++i) ink[i] = IsInk(levels[i]) ? 1 : 0;
  return ink;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(mid), v.end());
  return v[mid];
}

// The median size of the components that may be letters: at least two
// pixels, at most an eighth of the page.
double MedianSize(const InkComponents& all, int rows, int cols) {
  std::vector<double> sizes;
  const int most = std::max(2, std::min(rows, cols) / 8);
  for (const InkComponent& c : all.components) {
    const int size = std::max(c.box.Height(), c.box.Width());
    if (size >= 2 && size <= most) sizes.push_back(size);
  }
  return sizes.size() < kLeastComponents ? 0.0 : Median(std::move(sizes));
}

// Whether the paper inside `box` (the holes of a dark component) holds at
// least kLettersInRegion components of about the text's size, and they
// hold most of it.
bool HoldsLetters(std::span<const uint8_t> levels, int cols, const ComponentBox& box, double text) {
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
  int letters = 0;
  int64_t all = 0, lettered = 0;
  for (const InkComponent& c : holes.components) {
    all += c.pixels;
    if (c.box.top == 0 || c.box.left == 0 || c.box.bottom == h - 1 || c.box.right == w - 1) continue;
    const int size = std::max(c.box.Height(), c.box.Width());
    if (text > 0 ? (size >= 0.4 * text && size <= 3.0 * text) : size >= 3) {
      ++letters;
      lettered += c.pixels;
    }
  }
  return letters >= kLettersInRegion &&
         static_cast<double>(lettered) >= kLetterPaper * static_cast<double>(all);
}

void Invert(std::vector<uint8_t>& levels, int cols, const ComponentBox& box) {
  for (int r = box.top; r <= box.bottom; ++r) {
    uint8_t* row = levels.data() + static_cast<size_t>(r) * static_cast<size_t>(cols);
    for (int c = box.left; c <= box.right; ++c) row[c] = static_cast<uint8_t>(255 - row[c]);
  }
}

// `levels` scaled `factor` times with linear interpolation, ink where the
// result is darker than the middle of the range: 0 ink, 255 paper.
bool ScaleUp(const std::vector<uint8_t>& levels, int rows, int cols, int factor,
             std::vector<uint8_t>& out) {
  SilenceLeptonica();
  PixPtr pix(pixCreate(cols, rows, 8));
  if (!pix) return false;
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int r = 0; r < rows; ++r) {
    l_uint32* line = data + static_cast<ptrdiff_t>(r) * wpl;
    const uint8_t* from = levels.data() + static_cast<size_t>(r) * static_cast<size_t>(cols);
    for (int c = 0; c < cols; ++c) SET_DATA_BYTE(line, c, IsInk(from[c]) ? 0 : 255);
  }
  PixPtr scaled(factor == 2 ? pixScaleGray2xLI(pix.get())
                            : pixScaleGrayLI(pix.get(), static_cast<l_float32>(factor),
                                             static_cast<l_float32>(factor)));
  if (!scaled) return false;
  const int w = pixGetWidth(scaled.get()), h = pixGetHeight(scaled.get());
  if (w != cols * factor || h != rows * factor) return false;
  out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  const l_uint32* sdata = pixGetData(scaled.get());
  const int swpl = pixGetWpl(scaled.get());
  for (int r = 0; r < h; ++r) {
    const l_uint32* line = sdata + static_cast<ptrdiff_t>(r) * swpl;
    uint8_t* to = out.data() + static_cast<size_t>(r) * static_cast<size_t>(w);
    for (int c = 0; c < w; ++c) to[c] = GET_DATA_BYTE(line, c) < 128 ? 0 : 255;
  }
  return true;
}

}  // namespace

double MedianComponentSize(const PageView& page) {
  if (page.narrow.empty()) return 0.0;
  const InkComponents all = LabelInk(MaskOf(page.narrow), page.rows, page.cols);
  return MedianSize(all, page.rows, page.cols);
}

CPreparedPage::CPreparedPage(const PageView& input)
    : m_input(input), m_rows(input.rows), m_cols(input.cols) {
  if (input.narrow.empty() || input.rows <= 0 || input.cols <= 0) return;
  const std::span<const uint8_t> levels = input.narrow;
  const size_t n = static_cast<size_t>(input.rows) * static_cast<size_t>(input.cols);
  std::vector<uint8_t> mask = MaskOf(levels.first(n));
  size_t inked = 0;
  for (const uint8_t v : mask) inked += v;
  const auto own = [&] {
    if (m_levels.empty()) m_levels.assign(levels.begin(), levels.begin() + static_cast<ptrdiff_t>(n));
    m_changed = true;
  };
  if (static_cast<double>(inked) > kMostlyInk * static_cast<double>(n)) {
    own();
    Invert(m_levels, m_cols, {0, m_rows - 1, 0, m_cols - 1});
    m_inverted = 1;
    mask = MaskOf(m_levels);
  }
  InkComponents all = LabelInk(mask, m_rows, m_cols);
  double text = MedianSize(all, m_rows, m_cols);
  // Dark regions whose holes are letters: white print on a black box.
  bool turned = false;
  for (const InkComponent& c : all.components) {
    const ComponentBox& b = c.box;
    const double area = static_cast<double>(b.Height()) * static_cast<double>(b.Width());
    if (b.Height() < 8 || b.Width() < 8) continue;
    if (text > 0 && (b.Height() < kRegionTexts * text || b.Width() < kRegionTexts * text)) continue;
    const double density = static_cast<double>(c.pixels) / area;
    if (density < kDenseRegion || density > kSolidRegion) continue;
    const std::span<const uint8_t> now = m_levels.empty() ? levels : std::span<const uint8_t>(m_levels);
    if (!HoldsLetters(now, m_cols, b, text)) continue;
    own();
    Invert(m_levels, m_cols, b);
    ++m_inverted;
    turned = true;
  }
  if (turned) {
    all = LabelInk(MaskOf(m_levels), m_rows, m_cols);
    text = MedianSize(all, m_rows, m_cols);
  }
  if (text > 0 && text < kSmallText) {
    const int factor =
        std::clamp(static_cast<int>(std::ceil(kReadableText / text)), 2, kMostScale);
    std::vector<uint8_t> scaled;
    if (ScaleUp(m_levels.empty() ? std::vector<uint8_t>(levels.begin(), levels.begin() + static_cast<ptrdiff_t>(n))
                                 : m_levels,
                m_rows, m_cols, factor, scaled)) {
      m_levels = std::move(scaled);
      m_rows *= factor;
      m_cols *= factor;
      m_scale = factor;
      m_changed = true;
    }
  }
}

PageView CPreparedPage::View() const {
  if (!m_changed) return m_input;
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
