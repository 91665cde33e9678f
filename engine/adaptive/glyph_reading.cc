// glyph_reading.cc - the network's reading of an ink (step 2 of reading a
// line, glyph_line_reader.h): the ink cropped to a small page, its 32 x 32
// bitmap, features and (for the adaptive network) geometry, the forward pass
// in batches, each ink read once per line, and the glyph's text, rule and
// score settled from the ranking against the line's model.
#include "engine/adaptive/line_context.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/adaptive/adaptive_classes.h"
#include "image/page_view.h"

namespace lumiro {
namespace {

constexpr int kBatch = 8;
constexpr double kMisfit = 3.0;         // score penalty of a misfit
constexpr double kWidthMisfit = 1.5;    // ... and of a misfit width
constexpr double kDashHeight = 0.5;     // no dash is taller (x-heights)

// The ink as a small page of 0 (ink) and 255, reduced by a whole factor
// when larger than a character may be.
void Crop(const Ink& ink, std::vector<uint8_t>& buffer, int& rows, int& cols) {
  const ComponentBox& box = ink.box;
  const int h = box.Height(), w = box.Width();
  const int factor = (std::max(h, w) + kMaxCharacterSide - 1) / kMaxCharacterSide;
  rows = (h + factor - 1) / factor;
  cols = (w + factor - 1) / factor;
  buffer.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), 255);
  if (factor == 1) {
    for (const InkRun& r : ink.runs) {
      uint8_t* row = buffer.data() + static_cast<size_t>(r.row - box.top) * static_cast<size_t>(cols);
      std::fill(row + (r.left - box.left), row + (r.right - box.left) + 1, uint8_t{0});
    }
    return;
  }
  std::vector<int> count(buffer.size(), 0);
  for (const InkRun& r : ink.runs) {
    const size_t y = static_cast<size_t>((r.row - box.top) / factor);
    for (int x = r.left; x <= r.right; ++x)
      ++count[y * static_cast<size_t>(cols) + static_cast<size_t>((x - box.left) / factor)];
  }
  const int enough = std::max(1, factor * factor / 4);
  for (size_t i = 0; i < buffer.size(); ++i)
    if (count[i] >= enough) buffer[i] = 0;
}

// True when the ink's rows are not contiguous: something stands apart
// over the lowest part (the dot of an i, the terminal of an f over the i
// of a ligature cut apart).
bool SeparateTop(const Ink& ink) {
  std::vector<uint8_t> rows(static_cast<size_t>(ink.box.Height()), 0);
  for (const InkRun& r : ink.runs) rows[static_cast<size_t>(r.row - ink.box.top)] = 1;
  return std::find(rows.begin(), rows.end(), 0) != rows.end();
}

// Where the middle third of the ink's rows lies against the box: < 0 to
// the left (an opening parenthesis), > 0 to the right.
double Bulge(const Ink& ink) {
  const int third = ink.box.Height() / 3;
  double sum = 0.0, count = 0.0;
  for (const InkRun& r : ink.runs) {
    if (r.row < ink.box.top + third || r.row > ink.box.bottom - third) continue;
    const double n = r.right - r.left + 1;
    sum += n * (0.5 * (r.left + r.right));
    count += n;
  }
  return count == 0.0 ? 0.0 : sum / count - 0.5 * (ink.box.left + ink.box.right);
}

}  // namespace

void CLineContext::Inputs(const Ink& ink, std::span<double> inputs) {
  int rows = 0, cols = 0;
  Crop(ink, m_buffer, rows, cols);
  const PageView crop = PageView::Of(std::span<const uint8_t>(m_buffer), rows, cols);
  const size_t n = static_cast<size_t>(m_input.FeatureCount());
  const std::span<double> f = inputs.first(n);
  if (m_input.SetBox(crop, {0, rows - 1, 0, cols - 1}, m_threshold) != CharacterStep::kNone ||
      m_input.GetFeatures(f) != CharacterStep::kNone) {
    std::fill(inputs.begin(), inputs.end(), 0.0);
    return;
  }
  if (!m_traits.seesGeometry) return;
  int64_t pixels = 0;
  for (const InkRun& r : ink.runs) pixels += r.right - r.left + 1;
  const double base = m_line->BaselineAt(0.5 * (ink.box.left + ink.box.right));
  GeometryInputs(ink.box, pixels, base, m_line->xHeight, m_line->ascender,
                 inputs.subspan(n).first<kGeometryInputs>());
}

CLineContext::Seen CLineContext::SeenOf(const Ink& ink) const {
  // The runs hashed in any order: the sum of each run's SplitMix64 mix.
  uint64_t hash = 0;
  int64_t pixels = 0;
  for (const InkRun& r : ink.runs) {
    uint64_t z = (static_cast<uint64_t>(static_cast<uint32_t>(r.row)) << 40) ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(r.left)) << 20) ^
                 static_cast<uint64_t>(static_cast<uint32_t>(r.right)) ^ 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    hash += z ^ (z >> 31);
    pixels += r.right - r.left + 1;
  }
  return {ink.box.top, ink.box.bottom, ink.box.left, ink.box.right, static_cast<size_t>(hash), pixels,
          m_line->xHeight, m_line->BaselineAt(0.5 * (ink.box.left + ink.box.right))};
}

std::vector<Ranking> CLineContext::Classify(const std::vector<const Ink*>& all) {
  std::vector<Ranking> ranks(all.size());
  std::vector<const Ink*> inks;
  std::vector<size_t> at;
  std::vector<Seen> keys;
  for (size_t k = 0; k < all.size(); ++k) {
    Seen key = SeenOf(*all[k]);
    const auto it = m_seen.find(key);
    if (it != m_seen.end()) {
      ranks[k] = it->second;
      continue;
    }
    inks.push_back(all[k]);
    at.push_back(k);
    keys.push_back(key);
  }
  const std::vector<Ranking> fresh = ClassifyNow(inks);
  for (size_t k = 0; k < inks.size(); ++k) {
    ranks[at[k]] = fresh[k];
    m_seen.emplace(keys[k], fresh[k]);
  }
  return ranks;
}

std::vector<Ranking> CLineContext::ClassifyNow(const std::vector<const Ink*>& inks) {
  std::vector<Ranking> ranks(inks.size());
  const size_t n = static_cast<size_t>(m_net.NumInputs());
  const size_t outputs = static_cast<size_t>(m_net.NumOutputs());
  m_features.assign(n * kBatch, 0.0);
  m_outputs.assign(outputs * kBatch, 0.0);
  for (size_t first = 0; first < inks.size(); first += kBatch) {
    const size_t count = std::min<size_t>(kBatch, inks.size() - first);
    for (size_t k = 0; k < count; ++k)
      Inputs(*inks[first + k], std::span(m_features).subspan(n * k, n));
    m_net.EvaluateBatch(std::span(m_features).first(n * count), count, m_work,
                        std::span(m_outputs).first(outputs * count));
    // The adaptive network's "not one character" output ranks no text: a
    // glyph it recognises has low outputs for every character, so reading
    // it whole scores low and cuts and joins are tried.
    const size_t ranked = m_traits.ownClasses ? static_cast<size_t>(AdaptiveClassCount()) : outputs;
    for (size_t k = 0; k < count; ++k)
      ranks[first + k] =
          RankOutputs(std::span<const double>(m_outputs).subspan(outputs * k, ranked));
  }
  return ranks;
}

void CLineContext::Settle(Glyph& g, const Ranking& rank) const {
  g.rank = rank;
  if (m_traits.ownClasses) {
    // The network has seen the geometry; only a letter cut out of a
    // larger glyph is held to its line, as the score of the cut.
    g.rule = Rule::kNone;
    g.text = std::string(AdaptiveClassText(rank.winner));
    const GlyphShape shape = Shape(g.ink.box);
    const bool ascii = g.text.size() == 1;
    // A dash is a thin stroke: a tall blob read as one is letters that
    // touch.
    const bool dash = g.text == "-" || g.text == "\u2013" || g.text == "\u2014";
    // A capital at the x-height is a small capital: the network, shown
    // the glyph's height, read it as one.
    const bool fits = (!ascii || FitsLine(g.text[0], shape, m_ascender) ||
                       FitsAsSmallCapital(g.text[0], shape)) &&
                      !(dash && shape.Height() > kDashHeight);
    const bool wide = !ascii || FitsWidth(g.text[0], shape);
    g.score = std::log(std::max(rank.winnerValue, 1e-3)) - (fits ? 0.0 : kMisfit) -
              (wide ? 0.0 : kWidthMisfit);
    g.misfit = !fits || !wide;
    return;
  }
  const char read = ClassCharacter(rank.winner);
  const GlyphShape shape = Shape(g.ink.box);
  char settled = ByHeight(read, shape, m_ascender);
  const bool cracked = g.repair == Repair::kJoined;  // its gaps are breaks, not a dot's
  if ((g.dotted || (!cracked && SeparateTop(g.ink))) && std::strchr("il1I|!", settled) != nullptr)
    settled = shape.bottom < -0.15 ? 'j' : 'i';
  else if (std::strchr("<>?lI1f[]\\", settled) != nullptr && shape.bottom < -0.15 &&
           shape.top >= 1.0 + 0.5 * (m_ascender - 1.0) && shape.width <= 0.55)
    settled = Bulge(g.ink) < 0 ? '(' : ')';
  g.rule = settled != read ? Rule::kLineHeight : Rule::kNone;
  g.text = std::string(1, settled);
  // A lone dot stands over an i or a j only (the accents of the letters
  // that take one are not round dots).
  const bool dotFits = !g.dotted || settled == 'i' || settled == 'j';
  // The network's few marks (: ; < = > ? @ [ \\ ] ^ _ `) are what a
  // letter's bits look like; the real ones are told by their shapes.
  const bool kindFits = std::isalnum(static_cast<unsigned char>(settled)) != 0 ||
                        settled == '(' || settled == ')';
  const bool fits = FitsLine(settled, shape, m_ascender) && dotFits && kindFits;
  const bool wide = FitsWidth(settled, shape);
  g.score = std::log(std::max(rank.winnerValue, 1e-3)) - (fits ? 0.0 : kMisfit) -
            (wide ? 0.0 : kWidthMisfit);
  g.misfit = !fits || !wide;
}

void CLineContext::ReadGlyphs(const std::vector<Glyph*>& glyphs) {
  std::vector<const Ink*> inks;
  for (const Glyph* g : glyphs) inks.push_back(&g->ink);
  const std::vector<Ranking> ranks = Classify(inks);
  for (size_t k = 0; k < glyphs.size(); ++k) Settle(*glyphs[k], ranks[k]);
}

}  // namespace lumiro
