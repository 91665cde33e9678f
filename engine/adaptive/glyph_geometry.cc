// glyph_geometry.cc - marks, stacked pieces and heights against the line
// (see glyph_geometry.h).  Every constant is in x-heights; Times-like
// proportions: a full stop about 0.2 high, a comma about 0.55 reaching a
// third below the baseline, a hyphen 0.15 high and 0.7 wide, capitals and
// ascenders about 1.45, "t" about 1.3.
#include "engine/adaptive/glyph_geometry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace lumiro {
namespace {

bool Dot(const GlyphShape& g) { return g.Height() <= 0.45 && g.width <= 0.45; }
bool DotOnBaseline(const GlyphShape& g) { return Dot(g) && g.bottom >= -0.15 && g.bottom <= 0.15; }
bool CommaBelow(const GlyphShape& g) {
  return g.Height() <= 0.85 && g.width <= 0.45 && g.bottom < -0.1 && g.top <= 0.55;
}
bool Bar(const GlyphShape& g) { return g.Height() <= 0.3 && g.width >= 0.3 && g.width >= 1.8 * g.Height(); }

// Ink widths in x-heights of Times-like roman letters and figures, the
// narrowest and widest of three faces (FreeSerif, Liberation Serif, TeX Gyre
// Termes) at 12 pt.
struct WidthRange {
  char c;
  double narrowest, widest;
};
constexpr WidthRange kWidths[] = {
    {'a', 0.83, 0.87}, {'b', 0.96, 1.00}, {'c', 0.79, 0.83}, {'d', 0.92, 1.00},
    {'e', 0.75, 0.87}, {'f', 0.62, 0.78}, {'g', 0.92, 1.00}, {'h', 0.96, 1.04},
    {'k', 1.04, 1.09}, {'l', 0.48, 0.52}, {'m', 1.54, 1.65}, {'n', 0.96, 1.00},
    {'o', 0.88, 1.00}, {'p', 0.96, 1.00}, {'q', 0.92, 1.00}, {'r', 0.62, 0.70},
    {'s', 0.62, 0.65}, {'t', 0.52, 0.57}, {'u', 0.96, 1.00}, {'v', 0.96, 1.00},
    {'w', 1.43, 1.50}, {'x', 0.96, 1.00}, {'y', 1.00, 1.00}, {'z', 0.83, 0.87},
    {'A', 1.46, 1.48}, {'B', 1.25, 1.26}, {'C', 1.21, 1.30}, {'D', 1.38, 1.48},
    {'E', 1.08, 1.26}, {'F', 1.00, 1.17}, {'G', 1.33, 1.48}, {'H', 1.38, 1.48},
    {'I', 0.54, 0.65}, {'J', 0.75, 0.78}, {'K', 1.46, 1.48}, {'L', 1.08, 1.26},
    {'M', 1.75, 1.83}, {'N', 1.42, 1.52}, {'O', 1.33, 1.43}, {'P', 1.04, 1.13},
    {'Q', 1.38, 1.43}, {'R', 1.33, 1.39}, {'S', 0.88, 1.00}, {'T', 1.21, 1.22},
    {'U', 1.42, 1.48}, {'V', 1.46, 1.48}, {'W', 1.96, 2.04}, {'X', 1.42, 1.52},
    {'Y', 1.42, 1.48}, {'Z', 1.08, 1.30}, {'0', 0.88, 1.00}, {'1', 0.61, 0.75},
    {'2', 0.83, 0.96}, {'3', 0.83, 0.88}, {'4', 0.96, 1.04}, {'5', 0.83, 0.87},
    {'6', 0.91, 0.96}, {'7', 0.83, 0.91}, {'8', 0.83, 0.88}, {'9', 0.91, 0.92}};

// The italic f of Times-like faces hangs 0.4 to 0.55 x-heights below the
// baseline, its hook and tail reaching over its neighbours: 0.8 to 1.35
// x-heights wide (Liberation Serif, FreeSerif, TeX Gyre Termes and Pagella,
// STIX, italic and bold italic), where the roman f is 0.62 to 0.78.
constexpr WidthRange kItalicF = {'f', 0.79, 1.35};
bool ItalicF(char c, const GlyphShape& g) { return c == 'f' && g.bottom < -0.25; }

// Capitals rise about 1.45 x-heights; small capitals 0.9 to 1.2.
constexpr double kCapitalTop = 1.45, kSmallCapitalTop = 1.25;

// "t" rises about 1.3 x-heights; "f" is read only above this, whatever the
// line's ascenders.
constexpr double kLeastFTop = 1.36;

}  // namespace

GlyphShape ShapeOf(int top, int bottom, int width, double baseline, double xHeight) {
  GlyphShape g;
  const double x = xHeight > 0 ? xHeight : 1.0;
  g.top = (baseline - top + 1.0) / x;
  g.bottom = (baseline - bottom) / x;
  g.width = width / x;
  return g;
}

std::string MarkOf(const GlyphShape& g) {
  const double h = g.Height();
  if (Bar(g)) {
    if (g.top <= 0.2) return "_";
    if (g.bottom >= 0.1 && g.top <= 0.9) return "-";
    return {};
  }
  if (DotOnBaseline(g) && h <= 0.42 && g.width >= 0.4 * h && g.width <= 2.2 * h) return ".";
  if (CommaBelow(g)) return ",";
  // Apostrophes reach the ascender height; a speck or a broken-off bit of
  // a letter stays within the x-height.
  if (h >= 0.25 && h <= 0.75 && g.width <= 0.4 && g.bottom >= 0.4 && g.top >= 1.15 && g.top <= 1.7)
    return "'";
  return {};
}

std::string StackedOf(const GlyphShape& upper, const GlyphShape& lower) {
  if (Dot(upper) && DotOnBaseline(lower) && upper.bottom >= 0.3) return ":";
  if (Dot(upper) && CommaBelow(lower) && upper.bottom >= 0.3) return ";";
  if (DotOnBaseline(lower) && upper.Height() >= 0.6 && upper.bottom >= 0.15)
    return upper.width <= 0.35 ? "!" : "?";
  if (Dot(upper) && upper.bottom >= 0.75 && lower.width <= 0.65 && lower.Height() >= 0.6 &&
      lower.top <= 1.25)
    return lower.bottom < -0.15 ? "j" : "i";
  if (Bar(upper) && Bar(lower) && upper.bottom >= 0.1 && lower.top <= 0.9) return "=";
  return {};
}

bool AccentOver(const GlyphShape& upper, const GlyphShape& lower) {
  return upper.bottom >= 0.8 && upper.Height() <= 0.7 && lower.Height() >= 0.6 &&
         lower.top <= upper.bottom + 0.3;
}

char ByHeight(char read, const GlyphShape& g, double ascender) {
  const double tall = 1.0 + 0.5 * (ascender - 1.0);  // between x-height and capitals
  const unsigned char u = static_cast<unsigned char>(read);
  const char lower = static_cast<char>(std::tolower(u));
  if (std::strchr("cosvwxzpuy", lower) != nullptr && std::isalpha(u)) {
    const bool descends = g.bottom < -0.2;
    if ((lower == 'p' || lower == 'y') && descends) return lower;
    return g.top >= tall ? static_cast<char>(std::toupper(u)) : lower;
  }
  if (read == '0' && g.top < tall) return 'o';
  if (read == 'i' && g.top >= tall) return 'l';  // a stem without its dot: only "l" is tall
  if (read == 't' || read == 'f')
    return g.top >= std::max(1.0 + 0.75 * (ascender - 1.0), kLeastFTop) ? 'f' : 't';
  return read;
}

bool FitsWidth(char c, const GlyphShape& g) {
  // A capital lower than the capitals (a small capital) is as much
  // narrower as it is lower.
  const double scale =
      std::isupper(static_cast<unsigned char>(c)) && g.top < kSmallCapitalTop ? g.top / kCapitalTop : 1.0;
  const auto within = [&](const WidthRange& w) {
    return g.width >= 0.78 * scale * w.narrowest - 0.06 && g.width <= 1.22 * scale * w.widest + 0.06;
  };
  if (ItalicF(c, g)) return within(kItalicF);
  for (const WidthRange& w : kWidths)
    if (w.c == c) return within(w);
  return true;
}

bool FitsLine(char c, const GlyphShape& g, double ascender) {
  const double rise = ascender - 1.0;
  if (std::strchr("acemnorsuvwxzgpqy", c) != nullptr && g.top >= 1.0 + 0.6 * rise) return false;
  if (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
      std::strchr("bdfhkl", c) != nullptr) {
    if (g.top < 1.0 + 0.25 * rise) return false;
  }
  const bool descender = std::strchr("gjpqy", c) != nullptr;
  if (descender && g.bottom > -0.12) return false;
  if (!descender && std::isalnum(static_cast<unsigned char>(c)) && c != 'Q' && c != 'J' &&
      !ItalicF(c, g) && g.bottom < -0.25)
    return false;
  return true;
}

bool FitsAsSmallCapital(char c, const GlyphShape& g) {
  return std::isupper(static_cast<unsigned char>(c)) &&
         kSmallCapitalLookAlikes.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c)))) ==
             std::string_view::npos &&
         g.top >= 0.85 && g.top < kSmallCapitalTop && g.bottom >= -0.2;
}

std::vector<size_t> FiguresAmongLookAlikes(std::vector<WordGlyph>& glyphs) {
  static constexpr std::string_view kLike = "OoIlBSGZ";  // as 0 0 1 1 8 5 6 2
  const auto alnum = [](const WordGlyph& g) {
    return g.text.size() == 1 && std::isalnum(static_cast<unsigned char>(g.text[0])) != 0;
  };
  const auto inNumber = [&](const WordGlyph& g) { return alnum(g) || g.text == "," || g.text == "."; };
  const auto is = [&](size_t k, std::initializer_list<std::string_view> signs) {
    if (k >= glyphs.size()) return false;
    for (std::string_view s : signs)
      if (glyphs[k].text == s) return true;
    return false;
  };
  struct Run {
    size_t start, end, lastAlnum;
    bool others, evidence, percent;
  };
  std::vector<Run> runs;
  size_t start = 0;
  while (start < glyphs.size()) {
    if (!alnum(glyphs[start])) {
      ++start;
      continue;
    }
    Run r{start, start, start, false, false, false};
    while (r.end < glyphs.size() && inNumber(glyphs[r.end])) {
      const char c = glyphs[r.end].text[0];
      if (c >= '2' && c <= '9') r.evidence = true;
      else if (std::isalpha(static_cast<unsigned char>(c)) != 0 && kLike.find(c) == kLike.npos)
        r.others = true;
      const bool last = glyphs[r.end].spaceAfter;
      ++r.end;
      if (last) break;
    }
    const bool money = r.start > 0 && !glyphs[r.start - 1].spaceAfter &&
                       is(r.start - 1, {"$", "\u00A3", "\u20AC", "#"});
    r.percent = !glyphs[r.end - 1].spaceAfter && is(r.end, {"%"});
    r.evidence = r.evidence || money || r.percent;
    r.lastAlnum = r.end - 1;  // the run's last letter or figure
    while (r.lastAlnum > r.start && !alnum(glyphs[r.lastAlnum])) --r.lastAlnum;
    runs.push_back(r);
    start = r.end;
  }
  // A run joined by one dash or slash, without spaces, to a number is a
  // number too ("GO-75": a range).
  const auto joined = [&](const Run& a, const Run& b) {
    return a.end + 1 == b.start && !glyphs[a.end - 1].spaceAfter && !glyphs[a.end].spaceAfter &&
           is(a.end, {"-", "\u2013", "/"});
  };
  std::vector<size_t> changed;
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    if (r.others) continue;
    bool number = r.evidence;
    if (i > 0 && joined(runs[i - 1], r) && !runs[i - 1].others && runs[i - 1].evidence) number = true;
    if (i + 1 < runs.size() && joined(r, runs[i + 1]) && !runs[i + 1].others && runs[i + 1].evidence)
      number = true;
    if (!number) continue;
    for (size_t k = r.start; k < r.end; ++k) {
      WordGlyph& g = glyphs[k];
      if (!g.mayChange || !alnum(g)) continue;
      const size_t at = kLike.find(g.text[0]);
      if (at == kLike.npos) continue;
      // A capital closing the run is a letter ("room 3B"), unless a
      // percent sign follows.
      if (k == r.lastAlnum && at >= 4 && !r.percent) continue;
      g.text = std::string(1, "00118562"[at]);
      changed.push_back(k);
    }
  }
  return changed;
}

std::vector<size_t> CapitalsAmongLookAlikes(std::vector<WordGlyph>& glyphs) {
  const auto letter = [&](size_t k) {
    return glyphs[k].text.size() == 1 && std::isalpha(static_cast<unsigned char>(glyphs[k].text[0]));
  };
  std::vector<size_t> changed;
  size_t start = 0;
  while (start < glyphs.size()) {
    size_t end = start;
    while (end < glyphs.size() && !glyphs[end].spaceAfter) ++end;
    if (end < glyphs.size()) ++end;  // the glyph before the space ends the word
    int capitals = 0, others = 0;
    bool small = false;  // a small capital among them
    size_t last = end;   // the word's last letter
    for (size_t k = start; k < end; ++k) {
      if (!letter(k)) continue;
      last = k;
      small = small || glyphs[k].smallCapital;
      const char c = glyphs[k].text[0];
      if (std::isupper(static_cast<unsigned char>(c))) ++capitals;
      else if (kSmallCapitalLookAlikes.find(c) == std::string_view::npos) ++others;
    }
    if (capitals >= 2 && others == 0) {
      for (size_t k = start; k < end; ++k) {
        WordGlyph& g = glyphs[k];
        if (!g.mayChange || !letter(k)) continue;
        const char c = g.text[0];
        if (!std::islower(static_cast<unsigned char>(c)) || (k == last && c == 's' && !small))
          continue;
        g.text = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        changed.push_back(k);
      }
    }
    start = end;
  }
  return changed;
}

}  // namespace lumiro
