// writing_pass.h - from classified characters and the page's layout marks to
// the text written for each character.
//
// Each character, corrected by the context rules, is followed by a space or
// a line break where separation marked one.  A dotted pair ("i" or "j" and
// its dot) or a doubled pair (":", '"', "=") is written once, for the first
// of its two components: its space needs the marks of both for a dotted pair
// and the second's for a doubled one, its line break is the second's.
#ifndef LUMIRO_ENGINE_EXACT_WRITING_PASS_H
#define LUMIRO_ENGINE_EXACT_WRITING_PASS_H

#include <string>
#include <vector>

#include "engine/exact/fixed_rules.h"
#include "image/separation.h"
#include "io/result_file.h"

namespace lumiro {

// What the pass wrote for one component.
struct WrittenCharacter {
  std::string text;        // the character and its space and line break; empty for
                           // the second component of a merged pair
  Rule rule = Rule::kNone; // the context rule that changed the character
  bool merged = false;     // true for the second component of a merged pair
};

// Runs the pass over slots 1..count of `slots` (slot 0 a space, slot count + 1
// zero; requires slots.size() == count + 2 and marks.Count() >= count or the
// marks of a page with fewer components: marks outside it read as absent).
// The context rules rewrite `slots` in place.  Returns one entry per
// component, 1..count in entries 0..count - 1.
std::vector<WrittenCharacter> RunWritingPass(std::string& slots, int count,
                                             const Separation& marks);

// The text of a whole run: every entry's text, then three line breaks.
std::string RunText(const std::vector<WrittenCharacter>& written);

// The pass over slots 1..count with the page's marks, and its text appended
// to the target.  Same returns as AppendResultText (io/result_file.h).
int WriteRecognitionText(std::string& slots, int count, const Separation& marks,
                         const ResultTarget& target, std::string& error);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_EXACT_WRITING_PASS_H
