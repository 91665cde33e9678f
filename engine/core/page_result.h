// page_result.h - what a recognition read on one page.
//
// For every component in writing order: the text written for it (with the
// space and line break that follow it), its box in page coordinates, its
// line, the network's winner and runner-up with their output values, and the
// rule that changed the network's answer.  A failed read carries the status,
// the character and a reason instead of characters.
#ifndef LUMIRO_ENGINE_CORE_PAGE_RESULT_H
#define LUMIRO_ENGINE_CORE_PAGE_RESULT_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/character_input.h"
#include "engine/core/rules.h"
#include "image/component_box.h"
#include "image/separation.h"

namespace lumiro {

// What adaptive reading did to the ink of a character before reading it.
enum class Repair : uint8_t {
  kNone,
  kCut,     // cut from a wider glyph (letters that touch)
  kJoined,  // joined from neighbouring pieces (a letter broken apart)
};

struct CharacterResult {
  std::string text;        // written for it; empty for the dot of "i" and the
                           // second of a doubled pair (merged into the one before)
  char character = '0';    // after the size and context rules
  ComponentBox box;        // page rows and columns, inclusive
  int line = 0;            // from 0, top line first
  int winner = 0;          // class of the greatest output (ClassCharacter)
  double winnerValue = 0.0;
  int runnerUp = 1;        // class of the next greatest output
  double runnerUpValue = 0.0;
  Rule rule = Rule::kNone; // the rule that changed the network's answer last
  bool merged = false;     // merged into the character before it
  Repair repair = Repair::kNone;  // adaptive reading only

  friend bool operator==(const CharacterResult&, const CharacterResult&) = default;
};

enum class ReadStatus {
  kOk,
  kSeparationFailed,  // the pending stack overflowed, or too many components
  kCharacterFailed,   // `character` failed at `step`
  kCancelled,         // the caller asked to stop
};

// A line as the adaptive reading measured it, in the page's coordinates
// (rows from the top).  The one source of a line's baseline for every
// writer that gives one.
struct LineGeometry {
  ComponentBox box;      // every character of the line
  double baseline = 0;   // the row the letters stand on, at the box's middle column
  double slope = 0;      // rows the baseline falls per column to the right
  double xHeight = 0;    // height of "x" in rows
  double ascender = 0;   // height of "d", "l", capitals in rows (0: none seen)

  // The baseline's row at `column`.
  double BaselineAt(double column) const {
    return baseline + slope * (column - 0.5 * (box.left + box.right));
  }
};

// A paragraph of a page as the range of its lines (CharacterResult::line,
// inclusive), and a block of text as its paragraphs in reading order.
struct ParagraphLines {
  int firstLine = 0;
  int lastLine = 0;
  friend bool operator==(const ParagraphLines&, const ParagraphLines&) = default;
};
struct TextBlockLines {
  std::vector<ParagraphLines> paragraphs;
  friend bool operator==(const TextBlockLines&, const TextBlockLines&) = default;
};

struct PageResult {
  ReadStatus status = ReadStatus::kOk;
  SeparationStatus separation = SeparationStatus::kOk;
  CharacterStep step = CharacterStep::kNone;  // for kCharacterFailed
  int character = 0;                          // 1-based, for kCharacterFailed
  std::string reason;                         // empty when kOk
  std::vector<CharacterResult> characters;
  int lineCount = 0;
  // Components left out because they are larger than any character (with
  // ReadOptions::skipLarge), in reading order.
  std::vector<ComponentBox> skipped;
  // The adaptive reading's line models, by line; empty for the fixed rules.
  std::vector<LineGeometry> lines;
  // The characters' winner and runner-up are classes of adaptive reading's
  // own network (engine/adaptive/adaptive_classes.h), not "0" to "z".
  bool adaptiveClasses = false;
  // The page's blocks of text and their paragraphs, in reading order, when a
  // layout analysis found them; empty: the page is one block of one
  // paragraph.  (The output formats put a line in no paragraph in a block of
  // its own after the others.)
  std::vector<TextBlockLines> blocks;
  // How far the text stands turned on the input image, in degrees
  // anticlockwise (180: the page was scanned upside down); 0 when upright or
  // not measured.  Boxes stay the input image's.
  double textAngle = 0;
  // The confidence of the page's orientation (image/orientation.h, on
  // OCRmyPDF's scale) when adaptive reading measured it; 0 otherwise.  A
  // page measured turned at least kConfidentOrientation is read turned
  // upright: textAngle says how far, the boxes are the input image's, the
  // lines' baselines and heights those of the page turned upright.
  double orientationConfidence = 0;

  bool Ok() const { return status == ReadStatus::kOk; }
  // The page's text as a run writes it: every character's text, a blank
  // line between two paragraphs of `blocks` (none without blocks), then
  // three line breaks.
  std::string Text() const;
};

// The message of a failed read ("Character 7 too big...", ...): the line a
// recognition run prints on the error stream, without its line break.
std::string DescribeFailure(const PageResult& result);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_CORE_PAGE_RESULT_H
