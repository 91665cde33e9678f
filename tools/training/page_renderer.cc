// page_renderer.cc - FreeType page rendering with glyph ownership (see the
// header for the model).
#include "tools/training/page_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include "engine/bitmap_import.h"

namespace lumiro::training {

uint64_t CSplitMix::Next() {
  m_state += 0x9E3779B97F4A7C15ULL;
  uint64_t z = m_state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double CSplitMix::Uniform() {
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

double CSplitMix::Uniform(double lo, double hi) {
  return lo + (hi - lo) * Uniform();
}

int CSplitMix::Below(int n) {
  return static_cast<int>(Next() % static_cast<uint64_t>(n));
}

double CSplitMix::Normal() {
  // Box-Muller; 1 - u keeps the logarithm's argument above 0.
  const double u = 1.0 - Uniform();
  const double v = Uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

uint64_t MixSeed(uint64_t seed, uint64_t value) {
  CSplitMix m(seed ^ (value * 0xD1B54A32D192ED03ULL));
  m.Next();
  return m.Next();
}

// Owns the FreeType library and face of one font file.
class CFontFace {
 public:
  ~CFontFace() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  double sizeKey = -1.0;  // point size times dpi the face is set to
  std::array<double, 128> advances{};
  std::array<bool, 128> haveAdvance{};

  // Sets the face to the layout's size (once per size).
  bool SetSize(const PageLayout& layout) {
    const double key = layout.pointSize * 1000.0 + layout.dpi;
    if (key == sizeKey) return true;
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::llround(layout.pointSize * 64.0)),
                         static_cast<FT_UInt>(layout.dpi), static_cast<FT_UInt>(layout.dpi)) != 0) {
      return false;
    }
    sizeKey = key;
    haveAdvance.fill(false);
    return true;
  }
};

CTypeface::CTypeface() : m_face(std::make_unique<CFontFace>()) {}
CTypeface::~CTypeface() = default;

bool CTypeface::Open(const std::string& path, std::string& error) {
  m_face = std::make_unique<CFontFace>();
  if (FT_Init_FreeType(&m_face->library) != 0) {
    error = "cannot start FreeType";
    return false;
  }
  if (FT_New_Face(m_face->library, path.c_str(), 0, &m_face->face) != 0) {
    error = path + ": not a font file FreeType can open";
    return false;
  }
  if (!FT_IS_SCALABLE(m_face->face)) {
    error = path + ": not a scalable font";
    return false;
  }
  m_path = path;
  return true;
}

std::string CTypeface::FamilyName() const {
  if (m_face->face == nullptr) return {};
  std::string name = m_face->face->family_name != nullptr ? m_face->face->family_name : "";
  if (m_face->face->style_name != nullptr) name += std::string(" ") + m_face->face->style_name;
  return name;
}

double CTypeface::Advance(char c, const PageLayout& layout) {
  const unsigned char u = static_cast<unsigned char>(c) < 128 ? static_cast<unsigned char>(c) : ' ';
  if (!m_face->SetSize(layout)) return 0.0;
  if (!m_face->haveAdvance[u]) {
    FT_Face f = m_face->face;
    FT_Set_Transform(f, nullptr, nullptr);
    const FT_UInt index = FT_Get_Char_Index(f, u);
    double adv = 0.0;
    if (FT_Load_Glyph(f, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
      adv = static_cast<double>(f->glyph->linearHoriAdvance) / 65536.0;
    }
    m_face->advances[u] = adv;
    m_face->haveAdvance[u] = true;
  }
  return m_face->advances[u];
}

double CTypeface::Kerning(char a, char b, const PageLayout& layout) {
  FT_Face f = m_face->face;
  if (!layout.kerning || !FT_HAS_KERNING(f)) return 0.0;
  FT_Vector k{};
  if (FT_Get_Kerning(f, FT_Get_Char_Index(f, static_cast<unsigned char>(a)),
                     FT_Get_Char_Index(f, static_cast<unsigned char>(b)), FT_KERNING_UNSCALED,
                     &k) != 0) {
    return 0.0;
  }
  const double ppem = layout.pointSize * layout.dpi / 72.0;
  return static_cast<double>(k.x) * ppem / static_cast<double>(f->units_per_EM);
}

namespace {

char Printable(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 33 && u < 127 ? c : ' ';
}

double LineWidth(std::string_view line, CTypeface& face, const PageLayout& layout, int tracking) {
  double w = 0.0;
  for (size_t i = 0; i < line.size(); ++i) {
    w += face.Advance(line[i], layout) + tracking;
    if (i + 1 < line.size()) w += face.Kerning(line[i], line[i + 1], layout);
  }
  return w;
}

// Separable Gaussian blur of a float plane, borders clamped.
void Blur(std::vector<float>& plane, int width, int height, double sigma) {
  const int radius = static_cast<int>(std::ceil(3.0 * sigma));
  if (radius <= 0) return;
  std::vector<double> kernel(static_cast<size_t>(2 * radius + 1));
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) {
    kernel[static_cast<size_t>(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
    sum += kernel[static_cast<size_t>(i + radius)];
  }
  for (double& k : kernel) k /= sum;
  std::vector<float> tmp(plane.size());
  const auto at = [width](int r, int c) { return static_cast<size_t>(r) * width + c; };
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      double acc = 0.0;
      for (int i = -radius; i <= radius; ++i) {
        const int cc = std::clamp(c + i, 0, width - 1);
        acc += kernel[static_cast<size_t>(i + radius)] * plane[at(r, cc)];
      }
      tmp[at(r, c)] = static_cast<float>(acc);
    }
  }
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      double acc = 0.0;
      for (int i = -radius; i <= radius; ++i) {
        const int rr = std::clamp(r + i, 0, height - 1);
        acc += kernel[static_cast<size_t>(i + radius)] * tmp[at(rr, c)];
      }
      plane[at(r, c)] = static_cast<float>(acc);
    }
  }
}

struct Composition {
  std::vector<float> coverage;  // summed coverage, 0..1 (capped later)
  std::vector<uint8_t> best;    // coverage of the owner at each pixel
  std::vector<int32_t> owner;
};

// Lays out and rasterises the lines; false when the font fails.
bool Compose(const std::vector<std::string>& lines, CTypeface& typeface, const PageLayout& layout,
             const Degradation& degradation, int tracking, uint64_t seed, RenderedPage& out,
             Composition& comp, std::string& error) {
  CFontFace& ff = typeface.Face();
  if (ff.face == nullptr || !ff.SetSize(layout)) {
    error = "the font cannot be set to this size";
    return false;
  }
  FT_Face f = ff.face;
  const double em = layout.pointSize * layout.dpi / 72.0;
  const double spacing = layout.lineSpacing * em;
  const int width = layout.width;
  int height = layout.height;
  if (height <= 0) {
    height = static_cast<int>(
        std::ceil(2.0 * layout.margin + (lines.size() - 1.0) * spacing + 1.3 * em));
    if (lines.empty()) height = 2 * layout.margin;
  }
  if (width <= 0 || height <= 0 || width > 20000 || height > 20000) {
    error = "the page would be larger than 20000 pixels";
    return false;
  }
  out = RenderedPage{};
  out.width = width;
  out.height = height;
  out.lines = lines;
  out.tracking = tracking;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  comp.coverage.assign(n, 0.0f);
  comp.best.assign(n, 0);
  comp.owner.assign(n, -1);

  CSplitMix rng(seed);
  const FT_Pos strength = static_cast<FT_Pos>(std::lround(degradation.embolden * 64.0));
  for (size_t li = 0; li < lines.size(); ++li) {
    const std::string& line = lines[li];
    const double baseline =
        layout.margin + 0.9 * em + static_cast<double>(li) * spacing + rng.Uniform();
    double pen = layout.margin + rng.Uniform();
    for (size_t ci = 0; ci < line.size(); ++ci) {
      const char c = Printable(line[ci]);
      PlacedGlyph g;
      g.ch = line[ci];
      g.line = static_cast<int>(li);
      const int id = static_cast<int>(out.glyphs.size());
      if (c != ' ') {
        const double fx = std::floor(pen), fy = std::floor(baseline);
        FT_Vector delta{static_cast<FT_Pos>(std::lround((pen - fx) * 64.0)),
                        -static_cast<FT_Pos>(std::lround((baseline - fy) * 64.0))};
        FT_Set_Transform(f, nullptr, &delta);
        const FT_UInt index = FT_Get_Char_Index(f, static_cast<unsigned char>(c));
        if (FT_Load_Glyph(f, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
          error = std::string("the font has no outline for '") + c + "'";
          FT_Set_Transform(f, nullptr, nullptr);
          return false;
        }
        if (strength != 0) {
          FT_Outline_EmboldenXY(&f->glyph->outline, strength, strength);
          FT_Outline_Translate(&f->glyph->outline, -strength / 2, -strength / 2);
        }
        if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0) {
          error = std::string("FreeType cannot render '") + c + "'";
          FT_Set_Transform(f, nullptr, nullptr);
          return false;
        }
        const FT_Bitmap& bm = f->glyph->bitmap;
        const int x0 = static_cast<int>(fx) + f->glyph->bitmap_left;
        const int y0 = static_cast<int>(fy) - f->glyph->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
          const int y = y0 + static_cast<int>(r);
          if (y < 0 || y >= height) continue;
          const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
          for (unsigned col = 0; col < bm.width; ++col) {
            const int x = x0 + static_cast<int>(col);
            if (x < 0 || x >= width || src[col] == 0) continue;
            const size_t p = static_cast<size_t>(y) * width + x;
            comp.coverage[p] += static_cast<float>(src[col]) / 255.0f;
            if (src[col] > comp.best[p]) {
              comp.best[p] = src[col];
              comp.owner[p] = id;
            }
          }
        }
        FT_Set_Transform(f, nullptr, nullptr);
      }
      out.glyphs.push_back(g);
      pen += typeface.Advance(c, layout) + tracking;
      if (ci + 1 < line.size()) pen += typeface.Kerning(line[ci], line[ci + 1], layout);
    }
  }
  return true;
}

// The threshold the import will give the page: its grey levels enlarged
// with white to multiples of 16, as the import enlarges them.
int ImportThreshold(const RenderedPage& page) {
  const int rows = (page.height + 15) / 16 * 16, cols = (page.width + 15) / 16 * 16;
  std::vector<uint8_t> padded(static_cast<size_t>(rows) * cols, 255);
  for (int r = 0; r < page.height; ++r) {
    std::copy_n(page.grey.begin() + static_cast<ptrdiff_t>(r) * page.width, page.width,
                padded.begin() + static_cast<ptrdiff_t>(r) * cols);
  }
  return ComputeThreshold(padded, rows, cols);
}

// True when ink of two glyphs touches on the page as the import binarises it.
bool AnyTouching(const RenderedPage& page) {
  const int width = page.width, height = page.height;
  const int threshold = ImportThreshold(page);
  const auto ink = [&](size_t p) { return page.grey[p] < threshold && page.owner[p] >= 0; };
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const size_t p = static_cast<size_t>(r) * width + c;
      if (!ink(p)) continue;
      const int a = page.owner[p];
      const int nb[4][2] = {{0, 1}, {1, -1}, {1, 0}, {1, 1}};
      for (const auto& d : nb) {
        const int rr = r + d[0], cc = c + d[1];
        if (rr >= height || cc < 0 || cc >= width) continue;
        const size_t q = static_cast<size_t>(rr) * width + cc;
        if (ink(q) && page.owner[q] != a) return true;
      }
    }
  }
  return false;
}

// Blur, grey levels, noise, black and white; boxes and the owner map.
void Finish(const Degradation& d, uint64_t seed, Composition& comp, RenderedPage& out) {
  const int width = out.width, height = out.height;
  for (float& v : comp.coverage) v = std::min(v, 1.0f);
  // Glyph boxes from the clean coverage.
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const size_t p = static_cast<size_t>(r) * width + c;
      if (comp.coverage[p] < static_cast<float>(kInkCoverage) || comp.owner[p] < 0) continue;
      PlacedGlyph& g = out.glyphs[static_cast<size_t>(comp.owner[p])];
      if (g.left > g.right) {
        g.top = g.bottom = r;
        g.left = g.right = c;
      } else {
        g.top = std::min(g.top, r);
        g.bottom = std::max(g.bottom, r);
        g.left = std::min(g.left, c);
        g.right = std::max(g.right, c);
      }
    }
  }
  if (d.blurSigma > 0.0) {
    Blur(comp.coverage, width, height, d.blurSigma);
    // Blurred ink reaches past the glyphs' own pixels: those pixels go to
    // the neighbouring owner, two rings out.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<int32_t> next = comp.owner;
      for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
          const size_t p = static_cast<size_t>(r) * width + c;
          if (comp.owner[p] >= 0 || comp.coverage[p] <= 0.01f) continue;
          for (int dr = -1; dr <= 1 && next[p] < 0; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
              const int rr = r + dr, cc = c + dc;
              if (rr < 0 || rr >= height || cc < 0 || cc >= width) continue;
              const int32_t o = comp.owner[static_cast<size_t>(rr) * width + cc];
              if (o >= 0) {
                next[p] = o;
                break;
              }
            }
          }
        }
      }
      comp.owner.swap(next);
    }
  }
  CSplitMix rng(MixSeed(seed, 0x6E6F697365ULL));
  out.grey.resize(comp.coverage.size());
  const double span = static_cast<double>(d.paper - d.ink);
  for (size_t p = 0; p < comp.coverage.size(); ++p) {
    double v = d.paper - span * static_cast<double>(std::min(comp.coverage[p], 1.0f));
    if (d.noiseSigma > 0.0) v += d.noiseSigma * rng.Normal();
    int g = static_cast<int>(std::lround(v));
    g = std::clamp(g, 0, 255);
    if (d.blackAndWhite) g = g < 128 ? 0 : 255;
    out.grey[p] = static_cast<uint8_t>(g);
  }
  out.owner = std::move(comp.owner);
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, CTypeface& face, const PageLayout& layout,
                                  int tracking) {
  std::vector<std::string> lines;
  const double limit = layout.width - 2.0 * layout.margin;
  std::string current;
  bool paragraphOpen = false;
  const auto flushLine = [&]() {
    if (!current.empty()) lines.push_back(current);
    current.clear();
  };
  std::istringstream in{std::string(text)};
  std::string raw;
  while (std::getline(in, raw)) {
    std::string clean;
    for (const char c : raw) clean += Printable(c);
    std::istringstream words(clean);
    std::string word;
    bool any = false;
    while (words >> word) {
      any = true;
      const std::string candidate = current.empty() ? word : current + " " + word;
      if (!current.empty() && LineWidth(candidate, face, layout, tracking) > limit) {
        flushLine();
        current = word;
      } else {
        current = candidate;
      }
    }
    if (any) {
      paragraphOpen = true;
    } else if (paragraphOpen) {
      flushLine();
      lines.emplace_back();
      paragraphOpen = false;
    }
  }
  flushLine();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool RenderLines(const std::vector<std::string>& lines, CTypeface& face, const PageLayout& layout,
                 const Degradation& degradation, uint64_t seed, RenderedPage& out,
                 std::string& error) {
  Composition comp;
  const bool autoTracking = layout.tracking < 0;
  for (int t = autoTracking ? 0 : layout.tracking;; ++t) {
    if (!Compose(lines, face, layout, degradation, t, seed, out, comp, error)) return false;
    Finish(degradation, seed, comp, out);
    out.touching = AnyTouching(out);
    if (!autoTracking || !out.touching || t >= layout.maxAutoTracking) break;
  }
  return true;
}

bool RenderText(std::string_view text, CTypeface& face, const PageLayout& layout,
                const Degradation& degradation, uint64_t seed, RenderedPage& out,
                std::string& error) {
  Composition comp;
  const bool autoTracking = layout.tracking < 0;
  for (int t = autoTracking ? 0 : layout.tracking;; ++t) {
    const std::vector<std::string> lines = WrapText(text, face, layout, t);
    if (!Compose(lines, face, layout, degradation, t, seed, out, comp, error)) return false;
    Finish(degradation, seed, comp, out);
    out.touching = AnyTouching(out);
    if (!autoTracking || !out.touching || t >= layout.maxAutoTracking) break;
  }
  return true;
}

std::string PageText(const RenderedPage& page) {
  std::string text;
  for (const std::string& line : page.lines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace lumiro::training
