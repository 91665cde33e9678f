// adaptive_read.cc - a page read adaptively: its layout (page_layout.h),
// every line read glyph by glyph (glyph_line_reader.h), lines that read as
// noise left out, the result in page coordinates.
#include "engine/adaptive/adaptive_read.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/adaptive/adaptive_classes.h"
#include "engine/adaptive/glyph_line_reader.h"
#include "engine/adaptive/lexicon.h"
#include "engine/adaptive/page_layout.h"
#include "engine/adaptive/prepared_page.h"
#include "engine/adaptive/upright_page.h"
#include "image/orientation.h"

namespace lumiro {
namespace {

// The page read as it stands; `ink`, when given, is its ink plane.
PageResult ReadAsItStands(const CNeuralNet& net, const PageView& page, int threshold,
                          CReadObserver* observer, InkBits* ink = nullptr) {
  PageResult result;
  const auto cancelled = [observer] {
    if (observer == nullptr || !observer->Cancelled()) return false;
    return true;
  };
  if (cancelled()) {
    result.status = ReadStatus::kCancelled;
    result.reason = DescribeFailure(result);
    return result;
  }
  // The given plane is moved into the layout, so the caller must not read it afterwards.
  const PageLayout layout = ink != nullptr ? AnalyseInk(std::move(*ink)) : AnalysePage(page);
  result.skipped = layout.skipped;
  CGlyphLineReader reader(net, layout, threshold);
  std::vector<std::vector<Glyph>> read;
  std::vector<TextLine> models;  // as read
  models.reserve(layout.lines.size());
  std::vector<LineKind> kinds;
  size_t text = 0, noise = 0;
  result.adaptiveClasses = IsAdaptiveNetwork(net);
  bool continued = false;  // the last line of text ended with a hyphen
  for (const TextLine& l : layout.lines) {
    if (cancelled()) {
      // A fresh result, so that a cancelled page carries neither skipped components nor half its
      // lines.
      PageResult stopped;
      stopped.status = ReadStatus::kCancelled;
      stopped.reason = DescribeFailure(stopped);
      return stopped;
    }
    models.push_back(l);
    // Must come before ReadLine and not between it and Spell, which relies on what this line's
    // reading classified.
    reader.Forget();
    read.push_back(ReadLine(reader, models.back()));
    // The kind is judged on the glyphs before the lexicon changes them and is not judged again.
    kinds.push_back(KindOf(read.back()));
    if (kinds.back() == LineKind::kText) ++text;
    if (kinds.back() == LineKind::kNoise) ++noise;
    // The lexicon, with what the line's reading classified at hand.
    if (reader.Spells() && !read.back().empty() && kinds.back() != LineKind::kNoise) {
      reader.Spell(read.back(), models.back(), continued);
      // Noise and empty lines leave this flag as it was, so a word broken by a hyphen still
      // continues across them.
      continued = IsHyphen(read.back().back().text);
    }
  }
  // On a page where noise outnumbers text, short lines are noise too.
  const bool noisy = noise > text;
  // `line` counts only the lines kept, so it can fall behind i; it is also the index of the line's
  // entry in result.lines.
  int line = 0, block = -1;
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const TextLine& l = models[i];
    const std::vector<Glyph>& glyphs = read[i];
    // Lines can only be dropped after all are read, because `noisy` needs the whole page's counts:
    // 3 noise lines against 2 of text drop the short ones, 2 against 2 keep them.
    if (glyphs.empty() || kinds[i] == LineKind::kNoise || (noisy && kinds[i] == LineKind::kShortText))
      continue;
    result.lines.push_back(PageLineGeometry(layout, l));
    AddToBlocks(result, l, line, block);
    for (size_t k = 0; k < glyphs.size(); ++k) {
      const Glyph& g = glyphs[k];
      CharacterResult c;
      c.text = g.text;
      // The last glyph gets the line break instead of a space, even when its space flag is set.
      if (k + 1 == glyphs.size()) c.text += '\n';
      else if (g.space) c.text += ' ';
      // Only the first byte of the UTF-8 text, so for a character beyond ASCII the whole of it is
      // in c.text alone.
      c.character = g.text.empty() ? ' ' : g.text[0];
      c.box = layout.ToPage(g.box);
      c.line = line;
      c.winner = g.rank.winner;
      c.winnerValue = g.rank.winnerValue;
      c.runnerUp = g.rank.runnerUp;
      c.runnerUpValue = g.rank.runnerUpValue;
      c.rule = g.rule;
      c.repair = g.repair;
      result.characters.push_back(std::move(c));
    }
    ++line;
  }
  result.lineCount = line;
  return result;
}

}  // namespace

// The baseline is given at the middle of the page box, with the slope to follow it from there. A
// layout that was not turned already has page coordinates; otherwise two points of the baseline
// are mapped back and the line is drawn through them.
LineGeometry PageLineGeometry(const PageLayout& layout, const TextLine& l) {
  LineGeometry geometry;
  geometry.box = layout.ToPage(l.box);
  if (layout.angle == 0.0) {
    geometry.baseline = l.BaselineAt(0.5 * (l.box.left + l.box.right));
    geometry.slope = l.slope;
  } else {
    // The model's baseline turned back with the page.
    double ax = 0, ay = 0, bx = 0, by = 0;
    layout.PointToPage(l.box.left, l.BaselineAt(l.box.left), ax, ay);
    layout.PointToPage(l.box.right, l.BaselineAt(l.box.right), bx, by);
    // Ends that do not run left to right give a level line, which also avoids dividing by zero.
    geometry.slope = bx > ax ? (by - ay) / (bx - ax) : 0.0;
    // From (0, 100) to (200, 104) the slope is 0.02, and a box centred on column 100 gets baseline
    // 102.
    geometry.baseline = ay + geometry.slope * (0.5 * (geometry.box.left + geometry.box.right) - ax);
  }
  geometry.xHeight = l.xHeight;
  geometry.ascender = l.ascender;
  return geometry;
}

// Must be called with rising line numbers and the same `block` variable throughout, since it
// compares only with the line before. Lines of blocks 0, 0, -1, -1, 1 make four blocks: the first
// two lines together, then each of the others alone.
void AddToBlocks(PageResult& result, const TextLine& l, int line, int& block) {
  // A line of no block is a block alone.
  if (result.blocks.empty() || l.block < 0 || l.block != block) {
    result.blocks.emplace_back();
    block = l.block;
  }
  std::vector<ParagraphLines>& paragraphs = result.blocks.back().paragraphs;
  // A new block has no paragraphs yet, so its first line opens one even when the layout does not
  // mark it as a beginning.
  if (paragraphs.empty() || l.paragraph) paragraphs.push_back({line, line});
  paragraphs.back().lastLine = line;
}

namespace {

// The page read upright.
PageResult ReadUpright(const CNeuralNet& net, const PageView& page, int threshold,
                       CReadObserver* observer) {
  // One ink plane for the orientation and, upright, the layout.
  InkBits ink = page.Ink(kSeparationThreshold);
  const PageOrientation orientation = MeasureOrientationToTurn(ink);
  // A weak measurement is not acted on, but its confidence is still reported.
  if (orientation.angle == 0 || orientation.confidence < kConfidentOrientation) {
    PageResult result = ReadAsItStands(net, page, threshold, observer, &ink);
    result.orientationConfidence = orientation.confidence;
    return result;
  }
  const CUprightPage upright(page, orientation.angle);
  // No ink plane is passed here: the one measured above belongs to the page before turning, so the
  // layout takes its ink from the turned view.
  PageResult result = ReadAsItStands(net, upright.View(), threshold, observer);
  upright.ToInput(result);
  // The opposite of the turn applied: a page turned by 90 to stand upright had its text at 270.
  result.textAngle = 360 - orientation.angle;
  result.orientationConfidence = orientation.confidence;
  return result;
}

}  // namespace

// The page is prepared first and turned second, so the boxes go back in reverse: ReadUpright
// undoes its turn, then prepared.ToInput undoes the preparation.
PageResult ReadAdaptive(const CNeuralNet& net, const PageView& page, int threshold,
                        CReadObserver* observer) {
  const CPreparedPage prepared(page, threshold);
  PageResult result = ReadUpright(net, prepared.View(), threshold, observer);
  prepared.ToInput(result);
  return result;
}

// Works on the page as given, without the preparation and upright turning of ReadAdaptive;
// `turned` tells the caller that the layout has an angle of its own.
GlyphUnits AdaptiveGlyphUnits(const CNeuralNet& net, const PageView& page, int threshold) {
  GlyphUnits out;
  const PageLayout layout = AnalysePage(page);
  out.turned = layout.angle != 0.0;
  CGlyphLineReader reader(net, layout, threshold);
  int line = 0;
  for (const TextLine& l : layout.lines) {
    for (GlyphUnit& u : reader.Units(l)) {
      u.line = line;
      out.units.push_back(std::move(u));
    }
    // Counts every laid-out line, even one without units, so these numbers can differ from
    // CharacterResult::line, which skips dropped lines.
    ++line;
  }
  return out;
}

}  // namespace lumiro
