// glyph_line_reader.cc - the steps of reading a line, in order.
#include "engine/adaptive/glyph_line_reader.h"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/adaptive/glyph_cuts.h"
#include "engine/adaptive/glyph_grouping.h"
#include "engine/adaptive/glyph_joins.h"
#include "engine/adaptive/word_rules.h"
#include "engine/adaptive/word_spaces.h"
#include "engine/adaptive/word_spelling.h"

namespace lumiro {
namespace {

constexpr double kNoiseSure = 0.5;      // a line with less than 40% of its glyphs read
constexpr size_t kNoiseGlyphs = 3;      // at least this (none, if shorter than 3) is noise

double Score(const std::vector<Glyph>& glyphs) {
  double sum = 0.0;
  for (const Glyph& g : glyphs) sum += g.score;
  return sum;
}

}  // namespace

CGlyphLineReader::CGlyphLineReader(const CNeuralNet& net, const PageLayout& layout, int threshold)
    : m_context(net, layout, threshold) {}

// Works without the network's verdict: JudgeGlyph is skipped, so even a glyph that its shape would
// make a mark gets inputs here.
std::vector<GlyphUnit> CGlyphLineReader::Units(const TextLine& line) {
  CLineContext& ctx = m_context;
  ctx.SetLine(line);
  std::vector<GlyphUnit> units;
  std::vector<Glyph> glyphs = GroupGlyphs(ctx, line);
  const auto add = [&](const Ink& ink, bool joined) {
    GlyphUnit u;
    u.box = ctx.Layout().ToPage(ink.box);
    u.runs = ink.runs;
    u.joined = joined;
    u.inputs.assign(static_cast<size_t>(ctx.Network().NumInputs()), 0.0);
    ctx.Inputs(ink, u.inputs);
    units.push_back(std::move(u));
  };
  for (size_t k = 0; k < glyphs.size(); ++k) {
    ctx.UseInk(glyphs[k], glyphs[k].pieces);
    add(glyphs[k].ink, false);
  }
  // The neighbours that reading may join, read together.
  for (size_t k = 0; k + 1 < glyphs.size(); ++k) {
    const Ink& a = glyphs[k].ink;
    const Ink& b = glyphs[k + 1].ink;
    // Counts the empty columns between the boxes; overlapping boxes give a negative count and
    // pass. At an x-height of 20 up to 3 columns are allowed.
    if (b.box.left - a.box.right - 1 > kJoinGap * line.xHeight) continue;
    if (BoxUnion(a.box, b.box).Width() > kWidest * line.xHeight) continue;
    add(Together(a, b), true);
  }
  return units;
}

std::vector<Glyph> CGlyphLineReader::Read(const TextLine& line) {
  CLineContext& ctx = m_context;
  ctx.SetLine(line);
  std::vector<Glyph> glyphs = GroupGlyphs(ctx, line);
  // These pointers reach into glyphs, so the vector must not grow or be moved before ReadGlyphs is
  // done.
  std::vector<Glyph*> todo;
  for (Glyph& g : glyphs) {
    JudgeGlyph(ctx, g);
    if (g.network) todo.push_back(&g);
  }
  ctx.ReadGlyphs(todo);
  // Cuts come before joins because JoinGlyphs looks for Repair::kCut to avoid putting the pieces
  // of one cut glyph back together.
  glyphs = SplitGlyphs(ctx, std::move(glyphs));
  JoinGlyphs(ctx, glyphs);
  MarkSpaces(ctx, glyphs);
  ApplyWordRules(ctx, glyphs);
  return glyphs;
}

void CGlyphLineReader::Spell(std::vector<Glyph>& glyphs, const TextLine& line, bool continued) {
  // The context may still be set to another line: ReadLine reads its second guess last, even when
  // the first one wins.
  m_context.SetLine(line);
  CorrectSpelling(m_context, glyphs, continued);
}

LineKind KindOf(const std::vector<Glyph>& glyphs) {
  size_t sure = 0;
  // Glyphs told by shape alone do not count as sure, yet they count in the total below.
  for (const Glyph& g : glyphs)
    if (g.network && g.score >= std::log(kNoiseSure)) ++sure;
  if (glyphs.size() < kNoiseGlyphs) return sure >= 1 ? LineKind::kShortText : LineKind::kNoise;
  // Whole-number form of 40%: of 5 glyphs 2 must be sure (20 >= 20), 1 is too few.
  return sure * 10 >= glyphs.size() * 4 ? LineKind::kText : LineKind::kNoise;
}

std::vector<Glyph> ReadLine(CGlyphLineReader& reader, TextLine& line) {
  std::vector<Glyph> glyphs = reader.Read(line);
  if (line.proportionsSeen || line.oneHeight <= 0.0 || line.xHeight <= 0.0) return glyphs;
  TextLine other = line;
  const double ratio = line.ascender / line.xHeight;
  // The single height was taken for the ascender, so the second guess takes it for the x-height,
  // or the reverse below, keeping the ratio. With a height of 29 and an x-height of 20, the guess
  // is 29 and 42.05.
  if (line.ascender == line.oneHeight) {
    other.xHeight = line.oneHeight;
    other.ascender = line.oneHeight * ratio;
  } else {
    other.xHeight = line.oneHeight / ratio;
    other.ascender = line.oneHeight;
  }
  std::vector<Glyph> alternative = reader.Read(other);
  // A tie keeps the first reading; the caller's line changes only when the second wins, so its
  // heights match the glyphs returned.
  if (Score(alternative) <= Score(glyphs)) return glyphs;
  line = other;
  return alternative;
}

}  // namespace lumiro
