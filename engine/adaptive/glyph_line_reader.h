// glyph_line_reader.h - a line the layout found (page_layout.h) read glyph
// by glyph, in steps over a shared line context (line_context.h):
//
//  1. Glyphs (glyph_grouping.h): the line's pieces grouped into glyphs,
//     marks and stacked pieces told by their shapes.
//  2. Reading (glyph_reading.cc): every other glyph's ink through the
//     32 x 32 bitmap, the features and the network; the line's height rules
//     settle its case and t/f.
//  3. Cuts (glyph_cuts.h): doubtful glyphs cut where their ink is thinnest.
//  4. Joins (glyph_joins.h): neighbours read together.
//  5. Spaces (word_spaces.h): letter gaps and word gaps.
//  6. Word rules (word_rules.h): look-alikes settled by their words.
//  7. Spelling (word_spelling.h, adaptive reading's own network): the
//     lexicon's corrections.
#ifndef LUMIRO_ENGINE_ADAPTIVE_GLYPH_LINE_READER_H
#define LUMIRO_ENGINE_ADAPTIVE_GLYPH_LINE_READER_H

#include <vector>

#include "engine/adaptive/glyph_unit.h"
#include "engine/adaptive/line_context.h"

namespace lumiro {

class CGlyphLineReader {
 public:
  CGlyphLineReader(const CNeuralNet& net, const PageLayout& layout, int threshold);

  // The glyphs of a line as the network is first shown them, with their
  // inputs (the network's input count each), then the neighbours that
  // reading may join, read together.
  std::vector<GlyphUnit> Units(const TextLine& line);
  // Steps 1 to 6 over `line` (which must outlive the call).
  std::vector<Glyph> Read(const TextLine& line);
  // Whether step 7 reads with this network (NetworkTraits::spells).
  bool Spells() const { return m_context.Traits().spells; }
  // Step 7 over a line read with `line`'s model.
  void Spell(std::vector<Glyph>& glyphs, const TextLine& line, bool continued);
  // Forgets the rankings of the inks read so far (before the next line).
  void Forget() { m_context.Forget(); }

 private:
  CLineContext m_context;
};

// Whether a line reads as text: enough of its glyphs read by the network
// with some confidence (at least 40% of them; one of a line shorter than
// kNoiseGlyphs).  Noise and a picture's texture give lines that do not, and
// are left out rather than written as garbage.
enum class LineKind { kText, kShortText, kNoise };
LineKind KindOf(const std::vector<Glyph>& glyphs);

// A line read with its model.  On a page where no line showed both the
// x-height and the ascender height, a line's one height may be either (a
// line of small letters alone, "moon", or of capitals): it is read both
// ways and the reading that scores better is kept, with its model.
std::vector<Glyph> ReadLine(CGlyphLineReader& reader, TextLine& line);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_GLYPH_LINE_READER_H
