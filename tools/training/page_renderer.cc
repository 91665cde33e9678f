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
#include <unordered_map>

#include "io/grey_page.h"

namespace lumiro::training {

std::string CapitalWordsInSmallCapitals(std::string_view text) {
  std::u32string s = DecodeUtf8(text);
  const auto letter = [](char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); };
  for (size_t i = 0; i < s.size();) {
    if (!letter(s[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    bool capitals = true;
    for (; end < s.size() && letter(s[end]); ++end) capitals = capitals && s[end] <= U'Z';
    if (capitals && end - i >= 2)
      for (size_t k = i + 1; k < end; ++k) s[k] = SmallCapital(s[k]);
    i = end;
  }
  return EncodeUtf8(s);
}

// One SplitMix64 step: the state moves by a fixed odd constant, wrapping at 64 bits, and the
// output is a mix of the new state alone. Changing a constant or a shift changes every page drawn
// from a given seed.
uint64_t CSplitMix::Next() {
  m_state += 0x9E3779B97F4A7C15ULL;
  uint64_t z = m_state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The top 53 bits fill a double's precision exactly, so the result lies in [0, 1) and never rounds
// up to 1.
double CSplitMix::Uniform() {
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

double CSplitMix::Uniform(double lo, double hi) {
  return lo + (hi - lo) * Uniform();
}

// The bound n must be above 0, or the remainder divides by zero; results run from 0 to n - 1.
int CSplitMix::Below(int n) {
  return static_cast<int>(Next() % static_cast<uint64_t>(n));
}

// Takes two uniform draws and drops the sine partner, so a call moves the stream by exactly two
// steps and keeps nothing for the next call.
double CSplitMix::Normal() {
  // Box-Muller; 1 - u keeps the logarithm's argument above 0.
  const double u = 1.0 - Uniform();
  const double v = Uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

// Gives each purpose a stream of its own from one page seed. The multiplication spreads small
// values over all 64 bits before they meet the seed, and the first output is thrown away.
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
  std::unordered_map<char32_t, double> extraAdvances;  // kExtraCharacters met so far
  double xOverCap = 0.0;  // x-height over cap height, once measured

  // Sets the face to the layout's size (once per size).
  bool SetSize(const PageLayout& layout) {
    // 12 pt at 300 dpi gives the key 12300. The initial -1 matches no positive size, so the first
    // call does set the face.
    const double key = layout.pointSize * 1000.0 + layout.dpi;
    if (key == sizeKey) return true;
    // FreeType takes the size in 64ths of a point, so 10.5 pt is passed as 672; a width of 0 means
    // the same as the height.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::llround(layout.pointSize * 64.0)),
                         static_cast<FT_UInt>(layout.dpi), static_cast<FT_UInt>(layout.dpi)) != 0) {
      return false;
    }
    sizeKey = key;
    // The cached advances belong to the old size. widthScale is not part of the key, because
    // Advance applies it after reading the cache.
    haveAdvance.fill(false);
    extraAdvances.clear();
    return true;
  }
};

CTypeface::CTypeface() : m_face(std::make_unique<CFontFace>()) {}
// Defined here, after CFontFace, since destroying the holder needs the complete class.
CTypeface::~CTypeface() = default;

bool CTypeface::Open(const std::string& path, std::string& error) {
  // A new holder frees the font opened before along with its cached advances, so a typeface can be
  // opened again. The path is replaced only on success.
  m_face = std::make_unique<CFontFace>();
  if (FT_Init_FreeType(&m_face->library) != 0) {
    error = "cannot start FreeType";
    return false;
  }
  if (FT_New_Face(m_face->library, path.c_str(), 0, &m_face->face) != 0) {
    error = path + ": not a font file FreeType can open";
    return false;
  }
  // Compose works on outlines, which it emboldens, slants and shifts, so fonts with bitmaps alone
  // are refused at once.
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

namespace {

// The font's unhinted advance of `c` in pixels at the size the face is set to.
double LoadAdvance(FT_Face f, char32_t c) {
  // Clears any matrix and shift set on the face, which keeps its transform until the next call.
  FT_Set_Transform(f, nullptr, nullptr);
  const FT_UInt index = FT_Get_Char_Index(f, c);
  if (FT_Load_Glyph(f, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return 0.0;
  // linearHoriAdvance is in 16.16 fixed point: 786432 stands for 12 pixels. It keeps the fraction
  // that a rounded advance would lose over a long line.
  return static_cast<double>(f->glyph->linearHoriAdvance) / 65536.0;
}

}  // namespace

double CTypeface::Advance(char32_t c, const PageLayout& layout) {
  if (!m_face->SetSize(layout)) return 0.0;
  if (IsSmallCapital(c)) {
    const double em = layout.pointSize * layout.dpi / 72.0;
    return Advance(FullCapital(c), layout) * SmallCapitalScale(layout) * layout.smallCapWidth +
           layout.smallCapWeight * em;
  }
  if (c >= 128 && IsDrawnCharacter(c)) {
    const auto [it, added] = m_face->extraAdvances.try_emplace(c, 0.0);
    if (added) it->second = LoadAdvance(m_face->face, c);
    return it->second * layout.widthScale;
  }
  const size_t u = c < 128 ? c : U' ';
  if (!m_face->haveAdvance[u]) {
    m_face->advances[u] = LoadAdvance(m_face->face, static_cast<char32_t>(u));
    m_face->haveAdvance[u] = true;
  }
  return m_face->advances[u] * layout.widthScale;
}

double CTypeface::SmallCapitalScale(const PageLayout& layout) {
  FT_Face f = m_face->face;
  if (f == nullptr) return 1.0;
  if (m_face->xOverCap <= 0.0) {
    // The tops of the flat "x" and "H" in font units.
    const auto top = [f](char32_t c) {
      FT_Set_Transform(f, nullptr, nullptr);
      if (FT_Load_Glyph(f, FT_Get_Char_Index(f, c),
                        FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
          f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return 0.0;
      }
      FT_BBox box;
      FT_Outline_Get_CBox(&f->glyph->outline, &box);
      return static_cast<double>(box.yMax);
    };
    const double x = top(U'x'), cap = top(U'H');
    m_face->xOverCap = x > 0.0 && cap > 0.0 ? x / cap : 0.68;  // Times-like when unknown
  }
  return std::clamp(m_face->xOverCap * layout.smallCapHeight, 0.55, 0.85);
}

bool CTypeface::HasGlyph(char32_t c) {
  // FreeType returns index 0 for a character the font does not map.
  return m_face->face != nullptr && FT_Get_Char_Index(m_face->face, c) != 0;
}

double CTypeface::Kerning(char32_t a, char32_t b, const PageLayout& layout) {
  FT_Face f = m_face->face;
  if (!layout.kerning || !FT_HAS_KERNING(f)) return 0.0;
  FT_Vector k{};
  if (FT_Get_Kerning(f, FT_Get_Char_Index(f, FullCapital(a)), FT_Get_Char_Index(f, FullCapital(b)),
                     FT_KERNING_UNSCALED, &k) != 0) {
    return 0.0;
  }
  const double ppem = layout.pointSize * layout.dpi / 72.0;
  // Beside a small capital the capitals' kerning, scaled as it is.
  const double scale =
      IsSmallCapital(a) || IsSmallCapital(b) ? SmallCapitalScale(layout) * layout.smallCapWidth : 1.0;
  return static_cast<double>(k.x) * ppem / static_cast<double>(f->units_per_EM) * layout.widthScale *
         scale;
}

namespace {

char32_t Printable(char32_t c) {
  return IsDrawnCharacter(c) || IsSmallCapital(c) ? c : U' ';
}

// A line's code points as the page sets them: ASCII as it stands (control
// characters are set as spaces), the drawn characters and small capitals, a
// space for the rest.
std::u32string SetCodePoints(std::string_view text) {
  std::u32string line = DecodeUtf8(text);
  for (char32_t& c : line) {
    if (c >= 128 && !IsDrawnCharacter(c) && !IsSmallCapital(c)) c = U' ';
  }
  return line;
}

std::string Quoted(char32_t c) {
  std::string quoted = EncodeUtf8(std::u32string(1, c));
  quoted.insert(quoted.begin(), '\'');
  quoted += '\'';
  return quoted;
}

// Adds up advances, tracking and kerning as Compose moves its pen, tracking after the last
// character included. The two sums must stay alike, or wrapped lines would no longer fit the
// column when drawn.
double LineWidth(std::string_view text, CTypeface& face, const PageLayout& layout, int tracking) {
  const std::u32string line = DecodeUtf8(text);
  double w = 0.0;
  for (size_t i = 0; i < line.size(); ++i) {
    w += face.Advance(line[i], layout) + tracking;
    if (i + 1 < line.size()) w += face.Kerning(line[i], line[i + 1], layout);
  }
  return w;
}

// Separable Gaussian blur of a float plane, borders clamped.
void Blur(std::vector<float>& plane, int width, int height, double sigma) {
  // Three sigmas hold nearly all of the curve's weight: a sigma of 0.5 gives radius 2 and five
  // weights. Returning at radius 0 also avoids dividing by a zero sigma.
  const int radius = static_cast<int>(std::ceil(3.0 * sigma));
  if (radius <= 0) return;
  std::vector<double> kernel(static_cast<size_t>(2 * radius + 1));
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) {
    kernel[static_cast<size_t>(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
    sum += kernel[static_cast<size_t>(i + radius)];
  }
  // With weights that sum to 1, an evenly covered area keeps its value.
  for (double& k : kernel) k /= sum;
  // The horizontal pass writes here, so that it never reads pixels it has already blurred; the
  // vertical pass reads this and writes back into the plane.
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

// Row-major planes with one entry per pixel, passed from Compose through Rotate to Finish. An
// owner is an index into the page's glyph list or a negative mark.
struct Composition {
  std::vector<float> coverage;  // summed coverage, 0..1 (capped later)
  std::vector<uint8_t> best;    // coverage of the owner at each pixel
  std::vector<int32_t> owner;   // kRuleInk until Finish for underlines and rules
};

// Owner of an underline's or rule's pixels while the page is composed (so
// that blur does not hand them to a glyph); -1 on the finished page.
constexpr int32_t kRuleInk = -2;

// A bar of full ink over [x0, x1) x [y0, y1) (fractional edges give
// partial coverage).
struct Bar {
  double x0, x1, y0, y1;
};

// Adds a bar, drawn once the glyphs are, as ink of no glyph where it covers
// more of a pixel than the pixel's glyph.
void AddBar(Composition& comp, int width, int height, const Bar& bar) {
  const auto [x0, x1, y0, y1] = bar;
  const int c0 = std::max(0, static_cast<int>(std::floor(x0)));
  // The right edge is exclusive: x1 = 10.0 ends at column 9, and 10.3 still touches column 10.
  const int c1 = std::min(width - 1, static_cast<int>(std::ceil(x1)) - 1);
  const int r0 = std::max(0, static_cast<int>(std::floor(y0)));
  const int r1 = std::min(height - 1, static_cast<int>(std::ceil(y1)) - 1);
  for (int r = r0; r <= r1; ++r) {
    // The height of the bar within this row: from y0 = 2.25 to y1 = 3.5, row 2 gets 0.75 and row 3
    // gets 0.5.
    const double fy = std::min(y1, r + 1.0) - std::max(y0, static_cast<double>(r));
    for (int c = c0; c <= c1; ++c) {
      const double fx = std::min(x1, c + 1.0) - std::max(x0, static_cast<double>(c));
      if (fx <= 0.0 || fy <= 0.0) continue;
      const size_t p = static_cast<size_t>(r) * width + c;
      comp.coverage[p] += static_cast<float>(fx * fy);
      // Scaled by 255 to compare with FreeType's grey levels. best stays the glyph's own value, so
      // a second bar over the same pixel is also measured against the glyph.
      if (fx * fy * 255.0 > comp.best[p]) comp.owner[p] = kRuleInk;
    }
  }
}

// Where each line goes: its column and row, row -1 for an empty line
// passed over at the head of a column.  Columns take consecutive lines,
// as many as the first column (balanced).
struct LinePlace {
  int column = 0, row = 0;
};

std::vector<LinePlace> PlaceLines(const std::vector<std::string>& lines, int columns, int& rows) {
  const size_t n = lines.size();
  const size_t cols = static_cast<size_t>(std::max(1, columns));
  // Division rounded up: 10 lines in 3 columns give 4, 4 and 2. It also keeps i / per below the
  // number of columns.
  const size_t per = std::max<size_t>(1, (n + cols - 1) / cols);
  std::vector<LinePlace> places(n);
  rows = 0;
  int row = 0;
  for (size_t i = 0; i < n; ++i) {
    const int column = static_cast<int>(i / per);
    if (i % per == 0) row = 0;
    // row stays 0 after a skip, so several empty lines in a row are passed over. The first column
    // keeps its leading empty lines.
    if (row == 0 && column > 0 && lines[i].empty()) {
      places[i] = {column, -1};
      continue;
    }
    places[i] = {column, row++};
    rows = std::max(rows, row);
  }
  return places;
}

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
  int rows = 0;
  const std::vector<LinePlace> places = PlaceLines(lines, layout.columns, rows);
  int height = layout.height;
  if (height <= 0) {
    height = static_cast<int>(std::ceil(2.0 * layout.margin + (rows - 1.0) * spacing + 1.3 * em));
    if (lines.empty()) height = 2 * layout.margin;
  }
  if (width <= 0 || height <= 0 || width > 20000 || height > 20000) {
    error = "the page would be larger than 20000 pixels";
    return false;
  }
  out = RenderedPage{};
  out.width = width;
  out.height = height;
  std::vector<std::u32string> setLines;
  setLines.reserve(lines.size());
  for (const std::string& line : lines) {
    setLines.push_back(SetCodePoints(line));
    std::u32string asRead = setLines.back();
    for (char32_t& c : asRead) c = FullCapital(c);
    out.lines.push_back(EncodeUtf8(asRead));
  }
  out.tracking = tracking;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  comp.coverage.assign(n, 0.0f);
  comp.best.assign(n, 0);
  comp.owner.assign(n, -1);

  CSplitMix rng(seed);
  // Underlines and rules draw from a stream of their own, so that they leave
  // the glyphs where they are without them.
  CSplitMix marks(MixSeed(seed, 0x6D61726B73ULL));
  const double columnStep = ColumnWidth(layout) + layout.gutter;
  // Underline: at the font's underline position, 1 or 2 pixels at 300 dpi.
  const double underlineDepth =
      f->underline_position < 0 ? -static_cast<double>(f->underline_position) * em / f->units_per_EM
                                : 0.1 * em;
  const double underlineThickness =
      layout.underline > 0.0
          ? std::max(1.0, std::round((1.0 + marks.Below(2)) * layout.dpi / 300.0))
          : 0.0;
  std::vector<Bar> bars;       // underlines and rules
  std::vector<size_t> breaks;  // empty lines that can take a rule
  std::vector<double> breakBaselines;
  const FT_Pos strength = static_cast<FT_Pos>(std::lround(degradation.embolden * 64.0));
  for (size_t li = 0; li < lines.size(); ++li) {
    const std::u32string& line = setLines[li];
    const LinePlace place = places[li];
    const double baseline = layout.margin + 0.9 * em +
                            static_cast<double>(std::max(place.row, 0)) * spacing + rng.Uniform();
    const double lineStart = layout.margin + place.column * columnStep;
    double pen = lineStart + rng.Uniform();
    if (line.empty() && place.row >= 0 && li > 0 && li + 1 < lines.size()) {
      breaks.push_back(li);
      breakBaselines.push_back(baseline);
    }
    double wordStart = 0.0;
    bool underlining = false;
    for (size_t ci = 0; ci < line.size(); ++ci) {
      const char32_t c = Printable(line[ci]);
      PlacedGlyph g;
      g.ch = FullCapital(line[ci]);
      g.line = static_cast<int>(li);
      g.smallCapital = IsSmallCapital(line[ci]);
      const int id = static_cast<int>(out.glyphs.size());
      if (layout.underline > 0.0 && c != ' ' && (ci == 0 || Printable(line[ci - 1]) == ' ')) {
        wordStart = pen;
        underlining = marks.Uniform() < layout.underline;
      }
      if (underlining && c != ' ' && (ci + 1 == line.size() || Printable(line[ci + 1]) == ' ')) {
        const double top = std::round(baseline + underlineDepth - 0.5 * underlineThickness);
        bars.push_back(
            {wordStart, pen + typeface.Advance(c, layout), top, top + underlineThickness});
        underlining = false;
      }
      if (c != ' ') {
        const double fx = std::floor(pen), fy = std::floor(baseline);
        FT_Vector delta{static_cast<FT_Pos>(std::lround((pen - fx) * 64.0)),
                        -static_cast<FT_Pos>(std::lround((baseline - fy) * 64.0))};
        // Wider or narrower and slanted glyphs: x' = widthScale x + slant y;
        // a small capital is its capital scaled by `small` first (and
        // widened by smallCapWidth).
        const double small = g.smallCapital ? typeface.SmallCapitalScale(layout) : 1.0;
        const double wide = g.smallCapital ? layout.smallCapWidth : 1.0;
        FT_Matrix shape{static_cast<FT_Fixed>(std::lround(layout.widthScale * wide * small * 65536.0)),
                        static_cast<FT_Fixed>(std::lround(layout.slant * small * 65536.0)), 0,
                        static_cast<FT_Fixed>(std::lround(small * 65536.0))};
        const bool reshaped = layout.widthScale != 1.0 || layout.slant != 0.0 || g.smallCapital;
        FT_Set_Transform(f, reshaped ? &shape : nullptr, &delta);
        const FT_UInt index = FT_Get_Char_Index(f, g.ch);
        if (index == 0 && c >= 128) {
          error = "the font has no glyph for " + Quoted(g.ch);
          FT_Set_Transform(f, nullptr, nullptr);
          return false;
        }
        if (FT_Load_Glyph(f, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
          error = "the font has no outline for " + Quoted(g.ch);
          FT_Set_Transform(f, nullptr, nullptr);
          return false;
        }
        // A small capital's stems are heavier than the scaled capital's.
        // Emboldening keeps the outline's left and bottom edges: the page's
        // degradation is centred on the glyph, while the small capital's
        // own weight grows to the right, into the advance it widens, and
        // upward, leaving the glyph on the baseline.
        const FT_Pos heavier =
            g.smallCapital ? static_cast<FT_Pos>(std::lround(layout.smallCapWeight * em * 64.0)) : 0;
        const FT_Pos xStrength = strength + heavier, yStrength = strength + heavier / 2;
        if (xStrength != 0 || yStrength != 0) {
          FT_Outline_EmboldenXY(&f->glyph->outline, xStrength, yStrength);
          FT_Outline_Translate(&f->glyph->outline, -strength / 2, -strength / 2);
        }
        if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0) {
          error = "FreeType cannot render " + Quoted(g.ch);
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
  if (layout.paragraphRules && !breaks.empty()) {
    // A rule of half a point at each paragraph break with even odds (at
    // least one), midway between the lines around the break.
    std::vector<bool> ruled(breaks.size());
    bool any = false;
    for (size_t b = 0; b < breaks.size(); ++b) any |= (ruled[b] = marks.Below(2) == 1);
    if (!any) ruled[static_cast<size_t>(marks.Below(static_cast<int>(breaks.size())))] = true;
    const double thickness = std::max(1.0, std::round(0.5 * layout.dpi / 72.0));
    for (size_t b = 0; b < breaks.size(); ++b) {
      if (!ruled[b]) continue;
      const double x0 = layout.margin + places[breaks[b]].column * columnStep;
      const double top = std::round(breakBaselines[b] - 0.27 * em - 0.5 * thickness);
      bars.push_back({x0, x0 + ColumnWidth(layout), top, top + thickness});
    }
  }
  for (const Bar& bar : bars) AddBar(comp, width, height, bar);
  return true;
}

// Turns the composed page clockwise by `degrees` about its centre onto a
// canvas that holds all of it: coverage bilinear, ownership from the nearest
// pixel.  False when the canvas would be too large.
bool Rotate(double degrees, Composition& comp, RenderedPage& out, std::string& error) {
  const double a = degrees * 3.141592653589793 / 180.0;
  const double cs = std::cos(a), sn = std::sin(a);
  const int w = out.width, h = out.height;
  // The sides of the box around the turned page. Taking off 1e-9 keeps a rounding residue from
  // adding an empty row or column.
  const int rw = static_cast<int>(std::ceil(w * std::abs(cs) + h * std::abs(sn) - 1e-9));
  const int rh = static_cast<int>(std::ceil(w * std::abs(sn) + h * std::abs(cs) - 1e-9));
  if (rw > 20000 || rh > 20000) {
    error = "the page would be larger than 20000 pixels";
    return false;
  }
  const size_t n = static_cast<size_t>(rw) * static_cast<size_t>(rh);
  std::vector<float> coverage(n, 0.0f);
  std::vector<int32_t> owner(n, -1);
  const double cx = 0.5 * w, cy = 0.5 * h, rcx = 0.5 * rw, rcy = 0.5 * rh;
  const auto at = [w](int r, int c) { return static_cast<size_t>(r) * w + c; };
  for (int r = 0; r < rh; ++r) {
    for (int c = 0; c < rw; ++c) {
      // The source point of this pixel's centre (the inverse turn).
      const double dx = c + 0.5 - rcx, dy = r + 0.5 - rcy;
      // Going from target to source gives each new pixel a value and leaves no holes. The 0.5
      // terms turn pixel centres into indices and back; at 0 degrees sx comes out as c.
      const double sx = cs * dx + sn * dy + cx - 0.5, sy = -sn * dx + cs * dy + cy - 0.5;
      const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      // Index -1 is let through because such a point still takes part of its value from the first
      // row or column, which gives the page edge a soft border.
      if (x0 < -1 || y0 < -1 || x0 >= w || y0 >= h) continue;
      const double fx = sx - x0, fy = sy - y0;
      double v = 0.0;
      for (int k = 0; k < 4; ++k) {
        // The low bit of k picks the left or right neighbour, the high bit the upper or lower one;
        // the weights below use the same bits.
        const int x = x0 + (k & 1), y = y0 + (k >> 1);
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const double weight = ((k & 1) ? fx : 1.0 - fx) * ((k >> 1) ? fy : 1.0 - fy);
        // Capped before blending, or a pixel where two glyphs overlap would spread more than full
        // ink to its neighbours.
        v += weight * std::min(comp.coverage[at(y, x)], 1.0f);
      }
      const size_t p = static_cast<size_t>(r) * rw + c;
      coverage[p] = static_cast<float>(v);
      // Owners are indices and cannot be averaged, so the nearest source pixel decides; the mark
      // for rules is carried over the same way.
      const int nx = static_cast<int>(std::lround(sx)), ny = static_cast<int>(std::lround(sy));
      if (nx >= 0 && ny >= 0 && nx < w && ny < h) owner[p] = comp.owner[at(ny, nx)];
    }
  }
  comp.coverage.swap(coverage);
  comp.owner.swap(owner);
  // best still has the old page's size, and nothing reads it after this point.
  comp.best.clear();
  out.width = rw;
  out.height = rh;
  return true;
}

// True when ink of two glyphs touches on the page as the import binarises it.
bool AnyTouching(const RenderedPage& page) {
  const int width = page.width, height = page.height;
  const int threshold = ImportThreshold(page);
  // Rules and bare paper have owner -1, so a letter crossed by an underline does not count as
  // touching another through it.
  const auto ink = [&](size_t p) { return page.grey[p] < threshold && page.owner[p] >= 0; };
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const size_t p = static_cast<size_t>(r) * width + c;
      if (!ink(p)) continue;
      const int a = page.owner[p];
      // Half of the eight neighbours are enough: the other four pairs were tested from the pixel
      // to the left or above.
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

// Faded print: coverage times a smooth random field of the page (values
// drawn on a grid of cells kFadeCell pixels apart, bilinear between them),
// mapped so that where the field is low the ink is gone and thin strokes
// break first.  `depth` 0..1 sets how much of the field removes ink.
constexpr int kFadeCell = 4;

void Fade(double depth, uint64_t seed, int width, int height, std::vector<float>& coverage) {
  CSplitMix rng(MixSeed(seed, 0x66616465ULL));
  // The two extra points give the last cell its far corners: at width 100, gw is 27, and the last
  // column reads points 24 and 25.
  const int gw = width / kFadeCell + 2, gh = height / kFadeCell + 2;
  std::vector<float> grid(static_cast<size_t>(gw) * gh);
  for (float& v : grid) v = static_cast<float>(rng.Uniform());
  // At depth 1 about one glyph in ten breaks at 10 to 12 pt.
  const double cut = 0.06 * depth, ramp = 0.15;
  for (int r = 0; r < height; ++r) {
    const int gy = r / kFadeCell;
    const double fy = (r % kFadeCell + 0.5) / kFadeCell;
    for (int c = 0; c < width; ++c) {
      const size_t p = static_cast<size_t>(r) * width + c;
      // Bare paper has no ink to lose, so the interpolation is skipped.
      if (coverage[p] <= 0.0f) continue;
      const int gx = c / kFadeCell;
      const double fx = (c % kFadeCell + 0.5) / kFadeCell;
      const auto g = [&](int y, int x) { return grid[static_cast<size_t>(y) * gw + x]; };
      const double v = (1 - fy) * ((1 - fx) * g(gy, gx) + fx * g(gy, gx + 1)) +
                       fy * ((1 - fx) * g(gy + 1, gx) + fx * g(gy + 1, gx + 1));
      // At depth 1, a field value up to 0.06 removes the ink, 0.135 leaves half of it and 0.21 or
      // more leaves all.
      coverage[p] *= static_cast<float>(std::clamp((v - cut) / ramp, 0.0, 1.0));
    }
  }
}

// Blur, grey levels, noise, black and white; boxes and the owner map.
void Finish(const Degradation& d, uint64_t seed, Composition& comp, RenderedPage& out) {
  const int width = out.width, height = out.height;
  for (float& v : comp.coverage) v = std::min(v, 1.0f);
  // Glyph boxes from the clean coverage.
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const size_t p = static_cast<size_t>(r) * width + c;
      // Taken before fading and blur, so a box spans the whole letter even where its ink is later
      // lost. After a turn, boxes are upright on the turned page.
      if (comp.coverage[p] < static_cast<float>(kInkCoverage) || comp.owner[p] < 0) continue;
      PlacedGlyph& g = out.glyphs[static_cast<size_t>(comp.owner[p])];
      // left above right marks a box without a pixel yet; a glyph that owns no inked pixel keeps
      // it that way.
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
  // Fading comes before the blur, so that the gaps it makes get soft edges like the rest of the
  // ink.
  if (d.fade > 0.0) Fade(d.fade, seed, width, height, comp.coverage);
  if (d.blurSigma > 0.0) {
    Blur(comp.coverage, width, height, d.blurSigma);
    // Blurred ink reaches past the glyphs' own pixels: those pixels go to
    // the neighbouring owner, two rings out.
    for (int pass = 0; pass < 2; ++pass) {
      // Reading the old map and writing a copy limits each pass to one ring; in place, an owner
      // would run on across the page in scan order.
      std::vector<int32_t> next = comp.owner;
      for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
          const size_t p = static_cast<size_t>(r) * width + c;
          // Only pixels marked -1 are given away. Those of rules carry kRuleInk and stay out,
          // which is why that mark lasts until the end.
          if (comp.owner[p] != -1 || comp.coverage[p] <= 0.01f) continue;
          for (int dr = -1; dr <= 1 && next[p] < 0; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
              const int rr = r + dr, cc = c + dc;
              if (rr < 0 || rr >= height || cc < 0 || cc >= width) continue;
              const int32_t o = comp.owner[static_cast<size_t>(rr) * width + cc];
              if (o >= 0) {
                // The first owner in scan order wins; the outer loop then stops, as next[p] is no
                // longer negative.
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
  // Noise has its own stream, so switching fade or paper shade on does not change it.
  CSplitMix rng(MixSeed(seed, 0x6E6F697365ULL));
  out.grey.resize(comp.coverage.size());
  // Uneven paper: a field of values in [0, 1] on a grid of cells a sixth of
  // the page apart, bilinear between them.
  std::vector<double> shade;
  int cellW = 1, cellH = 1;
  constexpr int kShadeCells = 6;
  if (d.paperShade > 0.0) {
    CSplitMix s(MixSeed(seed, 0x7061706572ULL));
    shade.resize((kShadeCells + 2) * (kShadeCells + 2));
    for (double& v : shade) v = s.Uniform();
    cellW = std::max(1, width / kShadeCells);
    cellH = std::max(1, height / kShadeCells);
  }
  for (size_t p = 0; p < comp.coverage.size(); ++p) {
    double paper = d.paper;
    if (!shade.empty()) {
      const int r = static_cast<int>(p / static_cast<size_t>(width));
      const int c = static_cast<int>(p % static_cast<size_t>(width));
      // The grid has 8 by 8 points. At width 100 cells are 16 wide, so column 99 falls into cell 6
      // at 3/16 and reads points 6 and 7.
      const int gy = std::min(r / cellH, kShadeCells), gx = std::min(c / cellW, kShadeCells);
      const double fy = static_cast<double>(r - gy * cellH) / cellH;
      const double fx = static_cast<double>(c - gx * cellW) / cellW;
      const auto g = [&](int y, int x) { return shade[static_cast<size_t>(y * (kShadeCells + 2) + x)]; };
      paper -= d.paperShade * ((1 - fy) * ((1 - fx) * g(gy, gx) + fx * g(gy, gx + 1)) +
                               fy * ((1 - fx) * g(gy + 1, gx) + fx * g(gy + 1, gx + 1)));
    }
    const double span = paper - d.ink;
    // Mixes paper and ink by coverage: with paper 240 and ink 40, half coverage gives 140.
    double v = paper - span * static_cast<double>(std::min(comp.coverage[p], 1.0f));
    // Added before the split below, so on a black and white page the noise shows as flipped pixels
    // and rough edges.
    if (d.noiseSigma > 0.0) v += d.noiseSigma * rng.Normal();
    int g = static_cast<int>(std::lround(v));
    // Noise can push the level outside 0 to 255, where the cast to a byte would wrap.
    g = std::clamp(g, 0, 255);
    if (d.blackAndWhite) g = g < d.splitLevel ? 0 : 255;
    out.grey[p] = static_cast<uint8_t>(g);
  }
  // The mark for rules ends here: the finished map holds glyph indices and -1 only.
  for (int32_t& o : comp.owner) o = std::max(o, int32_t{-1});
  out.owner = std::move(comp.owner);
}

// Lays out the lines at one tracking and finishes the page.
bool MakePage(const std::vector<std::string>& lines, CTypeface& face, const PageLayout& layout,
              const Degradation& degradation, int tracking, uint64_t seed, RenderedPage& out,
              std::string& error) {
  Composition comp;
  if (!Compose(lines, face, layout, degradation, tracking, seed, out, comp, error)) return false;
  // The turn comes before Finish, so that blur and noise follow the pixel grid of the final page
  // instead of being smoothed by the turn.
  if (degradation.skewDegrees != 0.0 && !Rotate(degradation.skewDegrees, comp, out, error)) {
    return false;
  }
  Finish(degradation, seed, comp, out);
  // Needs the grey levels and the owner map that Finish has just stored.
  out.touching = AnyTouching(out);
  return true;
}

}  // namespace

// Fills lines greedily. A single line break in the text acts as a space, and a blank line ends the
// paragraph.
std::vector<std::string> WrapText(std::string_view text, CTypeface& face, const PageLayout& layout,
                                  int tracking) {
  std::vector<std::string> lines;
  const double limit = ColumnWidth(layout);
  std::string current;
  bool paragraphOpen = false;
  // Does nothing while the current line is empty, so the empty lines in the result come from
  // paragraph ends alone.
  const auto flushLine = [&]() {
    if (!current.empty()) lines.push_back(current);
    current.clear();
  };
  std::istringstream in{std::string(text)};
  std::string raw;
  while (std::getline(in, raw)) {
    std::u32string drawn = DecodeUtf8(raw);
    // Characters the page does not draw turn into spaces before the split, so they separate words.
    for (char32_t& c : drawn) c = Printable(c);
    const std::string clean = EncodeUtf8(drawn);
    std::istringstream words(clean);
    std::string word;
    bool any = false;
    while (words >> word) {
      any = true;
      const std::string candidate = current.empty() ? word : current + " " + word;
      // The whole candidate is measured again, kerning included. A word wider than the column is
      // accepted on an empty line and stays in one piece.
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
      // Only the first blank line after a paragraph gets here; leading and repeated ones find
      // paragraphOpen false and add nothing.
      flushLine();
      lines.emplace_back();
      paragraphOpen = false;
    }
  }
  // Text without a blank line at its end still holds its last line here. Empty lines at the end
  // are then dropped, so they take no room on the page.
  flushLine();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool RenderLines(const std::vector<std::string>& lines, CTypeface& face, const PageLayout& layout,
                 const Degradation& degradation, uint64_t seed, RenderedPage& out,
                 std::string& error) {
  const bool autoTracking = layout.tracking == kAutoTracking;
  // Each attempt uses the same seed, so only the spacing changes. With a maximum of 3 it tries 0,
  // 1, 2 and 3 and keeps the last page even if glyphs still touch; callers learn that from
  // out.touching, not from the result.
  for (int t = autoTracking ? 0 : layout.tracking;; ++t) {
    if (!MakePage(lines, face, layout, degradation, t, seed, out, error)) return false;
    if (!autoTracking || !out.touching || t >= layout.maxAutoTracking) break;
  }
  return true;
}

bool RenderText(std::string_view text, CTypeface& face, const PageLayout& layout,
                const Degradation& degradation, uint64_t seed, RenderedPage& out,
                std::string& error) {
  const bool autoTracking = layout.tracking == kAutoTracking;
  for (int t = autoTracking ? 0 : layout.tracking;; ++t) {
    // Wrapped anew for each attempt, since wider tracking moves the line breaks.
    const std::vector<std::string> lines = WrapText(text, face, layout, t);
    if (!MakePage(lines, face, layout, degradation, t, seed, out, error)) return false;
    if (!autoTracking || !out.touching || t >= layout.maxAutoTracking) break;
  }
  return true;
}

int ImportThreshold(const RenderedPage& page) {
  GreyPage grey;
  grey.width = page.width;
  grey.height = page.height;
  grey.grey = page.grey;
  return PrepareGreyPage(std::move(grey)).threshold;
}

double ColumnWidth(const PageLayout& layout) {
  const int columns = std::max(1, layout.columns);
  // With width 2000, margin 100, two columns and gutter 60, a column is (2000 - 200 - 60) / 2 =
  // 870 wide. WrapText and Compose both rely on this value.
  return (layout.width - 2.0 * layout.margin - (columns - 1.0) * layout.gutter) / columns;
}

}  // namespace lumiro::training
