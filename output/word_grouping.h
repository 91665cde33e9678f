// word_grouping.h - the words and lines of a page as its text shows them,
// with their boxes and confidences.
//
// A read writes, for every component, its character followed by the space
// and the line break that separation found after it.  A word is a run of
// written characters between spaces (or other white space) and line breaks;
// a line is what lies between two line breaks.  The second component of a
// merged pair (the dot of an "i", the second stroke of a doubled mark) writes
// nothing and belongs to the glyph written for the component before it, so
// an "i"'s box covers its dot.
//
// Confidence.  A character's confidence is the margin of the network's
// decision: 100 x (winner's output value - runner-up's output value), the
// runner-up's taken as 0 when below 0, clamped to 0 .. 100.  The outputs are
// logistic values in 0 .. 1, so a clear reading (0.99 against 0.01) scores 98
// and a close call between two classes (0.74 against 0.43) scores 31.  A
// word's confidence is the least confidence of its characters, counting only
// characters whose written glyph the network chose: characters that the size
// rules made a full stop, a hyphen or a comma whatever the network said
// (their outputs say nothing about that decision) and merged components do
// not count, unless no character of the word is left, when every written
// character of the word counts.  The measure rises with every winner's value
// and falls with every runner-up's.
#ifndef LUMIRO_OUTPUT_WORD_GROUPING_H
#define LUMIRO_OUTPUT_WORD_GROUPING_H

#include <string>
#include <vector>

#include "engine/core/page_result.h"
#include "image/component_box.h"

namespace lumiro {

struct Word {
  std::string text;     // valid UTF-8, without white space
  ComponentBox box;     // union of its components' boxes (page coordinates, inclusive)
  double confidence = 0.0;  // 0 .. 100
  // One per glyph (Unicode code point) of `text`, in order: the box of the
  // component that wrote it, joined with the components merged into it.
  std::vector<ComponentBox> charBoxes;
};

struct Line {
  ComponentBox box;  // union of its words' boxes
  std::vector<Word> words;  // at least one
  int pageLine = 0;  // the line (CharacterResult::line) of its first glyph
};

// The confidence of one character from the network's two greatest outputs,
// 0 .. 100 (see above).
double CharacterConfidence(const CharacterResult& c);

// The page's words grouped in lines, in writing order.  Lines without words
// (a line break right after another) are left out, so an empty page or a
// failed read gives no lines.  Bytes of a character's text that are not
// valid UTF-8 become U+FFFD, one glyph each.  A merged component with no
// written glyph before it on the page is left out.
std::vector<Line> GroupWords(const PageResult& page);

}  // namespace lumiro

#endif  // LUMIRO_OUTPUT_WORD_GROUPING_H
