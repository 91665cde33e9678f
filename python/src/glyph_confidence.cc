// glyph_confidence.cc - per-glyph confidences in the order of the words' glyphs.
#include "python/src/glyph_confidence.h"

#include "output/utf8.h"
#include "output/word_grouping.h"

namespace lumiro::python {

// Lists confidences flat, in step with the words' charBoxes, so that a caller can walk both with
// one running index. A malformed byte also takes one entry, as it becomes one glyph there.
std::vector<double> GlyphConfidences(const PageResult& page) {
  std::vector<double> confidences;
  confidences.reserve(page.characters.size());
  for (const CharacterResult& c : page.characters) {
    if (c.merged) continue;
    const double confidence = CharacterConfidence(c);
    size_t pos = 0;
    while (pos < c.text.size()) {
      const char32_t v = NextCodePoint(c.text, pos).value;
      // Must match the white space that GroupWords splits at; a difference would shift every later
      // confidence onto the wrong glyph.
      const bool white = v == ' ' || v == '\n' || v == '\t' || v == '\r' || v == '\v' || v == '\f';
      if (!white) confidences.push_back(confidence);
    }
  }
  return confidences;
}

}  // namespace lumiro::python
