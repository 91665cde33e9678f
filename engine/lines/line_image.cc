// line_image.cc - cutting a line out of its page: deskewed along the
// baseline, scaled by the x-height, grey levels averaged over each output
// pixel's footprint, contrast stretched.
#include "engine/lines/line_image.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumiro {
namespace {

// Levels of the page with paper outside it.
class CPageSampler {
 public:
  explicit CPageSampler(const PageView& page) : m_page(page) {}

  int At(int row, int col) const {
    if (row < 0 || col < 0 || row >= m_page.rows || col >= m_page.cols) return 255;
    const size_t i = static_cast<size_t>(row) * static_cast<size_t>(m_page.cols) +
                     static_cast<size_t>(col);
    if (!m_page.narrow.empty()) return m_page.narrow[i];
    return std::clamp<int32_t>(m_page.wide[i], 0, 255);
  }

  // The level at a point of the page (pixel (r, c) covers [c, c + 1) x
  // [r, r + 1)), bilinear between the four nearest pixel centres.
  double Bilinear(double x, double y) const {
    const double u = x - 0.5, v = y - 0.5;
    const double fu = std::floor(u), fv = std::floor(v);
    // Far outside the page (and NaN) is paper; keeps the casts in range.
    if (!(fu > -4.0 && fv > -4.0 && fu < m_page.cols + 4.0 && fv < m_page.rows + 4.0)) return 255.0;
    const int c = static_cast<int>(fu), r = static_cast<int>(fv);
    const double a = u - fu, b = v - fv;
    const double top = At(r, c) * (1.0 - a) + At(r, c + 1) * a;
    const double bottom = At(r + 1, c) * (1.0 - a) + At(r + 1, c + 1) * a;
    return top * (1.0 - b) + bottom * b;
  }

 private:
  const PageView& m_page;
};

bool SensibleShape(const LineImageShape& s) {
  return s.height >= 8 && s.height <= 256 && std::isfinite(s.xHeight) && s.xHeight >= 2.0 &&
         s.xHeight <= s.height && std::isfinite(s.baselineRow) && s.baselineRow > 0.0 &&
         s.baselineRow < s.height && std::isfinite(s.margin) && s.margin >= 0.0 &&
         s.margin <= 4.0 && s.maxWidth >= 1 && s.maxWidth <= 65536;
}

// Stretches the levels so that the paper (the level 80% of the pixels are
// at or below) becomes 255 and the darkest level 0, when the two are at
// least kMinContrast apart.
void StretchContrast(std::vector<uint8_t>& grey) {
  constexpr int kMinContrast = 40;
  std::array<size_t, 256> counts{};
  for (const uint8_t v : grey) ++counts[v];
  int lo = 0;
  while (lo < 255 && counts[static_cast<size_t>(lo)] == 0) ++lo;
  const size_t paperCount = grey.size() * 8 / 10;
  size_t seen = 0;
  int hi = 0;
  for (; hi < 255; ++hi) {
    seen += counts[static_cast<size_t>(hi)];
    if (seen > paperCount) break;
  }
  if (hi - lo < kMinContrast || (lo == 0 && hi == 255)) return;
  std::array<uint8_t, 256> map{};
  for (int v = 0; v < 256; ++v)
    map[static_cast<size_t>(v)] = static_cast<uint8_t>(
        std::clamp(static_cast<int>(std::lround((v - lo) * 255.0 / (hi - lo))), 0, 255));
  for (uint8_t& v : grey) v = map[v];
}

}  // namespace

LineImage CutLineImage(const PageView& page, const LineFrame& f, const LineImageShape& shape) {
  LineImage out;
  if (!SensibleShape(shape) || page.rows <= 0 || page.cols <= 0) return out;
  if (!std::isfinite(f.xHeight) || f.xHeight < 2.0 || f.xHeight > 2000.0) return out;
  if (!std::isfinite(f.baseline) || !std::isfinite(f.slope) || std::abs(f.slope) > 1.0 ||
      !std::isfinite(f.angle) || std::abs(f.angle) > 45.0)
    return out;
  if (f.box.left > f.box.right || f.box.top > f.box.bottom || f.box.right < 0 ||
      f.box.bottom < 0 || f.box.left >= page.cols || f.box.top >= page.rows)
    return out;
  const double scale = shape.xHeight / f.xHeight;
  const double margin = shape.margin * f.xHeight;
  const double left = std::max(0, f.box.left) - margin;
  const double right = std::min(page.cols - 1, f.box.right) + 1.0 + margin;
  const double columns = std::ceil((right - left) * scale);
  out.width = static_cast<int>(std::clamp(columns, 1.0, static_cast<double>(shape.maxWidth)));
  out.height = shape.height;
  out.left = left;
  out.scale = scale;
  out.baselineEdge = f.baseline + 1.0;  // the lower edge of the baseline row
  out.slope = f.slope;
  out.slopeFrom = f.box.left + 0.5;
  out.baselineRow = shape.baselineRow;
  out.xHeight = shape.xHeight;
  out.grey.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 255);

  // The laid-out page's point (x, y) on the page given: turned back by the
  // layout's angle about the centre (as PageLayout::ToPage turns boxes).
  const double t = -f.angle * M_PI / 180.0;
  const double cosT = std::cos(t), sinT = std::sin(t);
  const double cx = 0.5 * page.cols, cy = 0.5 * page.rows;
  const bool turned = f.angle != 0.0;
  const CPageSampler sampler(page);
  const auto level = [&](double x, double y) {
    if (!turned) return sampler.Bilinear(x, y);
    const double dx = x - cx, dy = y - cy;
    return sampler.Bilinear(cx + dx * cosT - dy * sinT, cy + dx * sinT + dy * cosT);
  };
  // Sub-samples a side: enough that a shrunk image averages its footprint.
  const int n = std::clamp(static_cast<int>(std::ceil(1.0 / scale - 1e-9)), 1, 16);
  const double step = 1.0 / (scale * n);
  const double baselineEdge = out.baselineEdge;
  for (int c = 0; c < out.width; ++c) {
    const double x0 = left + c / scale;
    for (int r = 0; r < out.height; ++r) {
      double sum = 0.0;
      for (int i = 0; i < n; ++i) {
        const double x = x0 + (i + 0.5) * step;
        const double base = baselineEdge + f.slope * (x - (f.box.left + 0.5));
        for (int j = 0; j < n; ++j) {
          const double y = base + (r - shape.baselineRow) / scale + (j + 0.5) * step;
          sum += level(x, y);
        }
      }
      out.grey[static_cast<size_t>(r) * static_cast<size_t>(out.width) + static_cast<size_t>(c)] =
          static_cast<uint8_t>(std::clamp(std::lround(sum / (n * n)), 0L, 255L));
    }
  }
  StretchContrast(out.grey);
  return out;
}

ComponentBox PageBoxOf(const LineImage& image, int c0, int c1, int r0, int r1) {
  const double x0 = image.left + c0 / image.scale;
  const double x1 = image.left + (c1 + 1) / image.scale;
  const auto row = [&](double x, double r) {
    return image.baselineEdge + image.slope * (x - image.slopeFrom) +
           (r - image.baselineRow) / image.scale;
  };
  const double top = std::min(row(x0, r0), row(x1, r0));
  const double bottom = std::max(row(x0, r1 + 1), row(x1, r1 + 1));
  ComponentBox box;
  box.left = static_cast<int>(std::floor(x0 + 1e-6));
  box.right = std::max(box.left, static_cast<int>(std::ceil(x1 - 1e-6)) - 1);
  box.top = static_cast<int>(std::floor(top + 1e-6));
  box.bottom = std::max(box.top, static_cast<int>(std::ceil(bottom - 1e-6)) - 1);
  return box;
}

}  // namespace lumiro
