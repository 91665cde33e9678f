// writing_pass.cc - the writing pass with its space and line-break rules.
#include "engine/exact/writing_pass.h"

namespace lumiro {

std::vector<WrittenCharacter> RunWritingPass(std::string& slots, int count,
                                             const Separation& marks) {
  std::vector<WrittenCharacter> written(static_cast<size_t>(count > 0 ? count : 0));
  int k = 1;
  while (k <= count) {
    // Must run from left to right, because the rules for k read slot k - 1 as the previous step
    // left it.
    const ContextResult r =
        ApplyContextRules(slots, static_cast<size_t>(k), marks.SpaceAfter(k - 1));
    const bool merged = r.group != MergeGroup::kNone;
    WrittenCharacter& w = written[static_cast<size_t>(k - 1)];
    w.text.push_back(r.written);
    w.rule = r.rule;
    bool space = false;
    switch (r.group) {
      case MergeGroup::kNone:
        space = marks.SpaceAfter(k);
        break;
      case MergeGroup::kDoubled:
        space = marks.SpaceAfter(k + 1);
        break;
      case MergeGroup::kDotted:
        // If only the stem or only the dot has a space after it, none is written.
        space = marks.SpaceAfter(k) && marks.SpaceAfter(k + 1);
        break;
    }
    if (space) w.text.push_back(' ');
    // For a pair, a break marked after its first component is ignored. When both marks are present
    // the space comes before the line break.
    if (marks.LineBreakAfter(merged ? k + 1 : k)) w.text.push_back('\n');
    // The second component's entry keeps its empty text and is stepped over, so the entries still
    // line up with the components.
    if (merged && k < count) written[static_cast<size_t>(k)].merged = true;
    k += merged ? 2 : 1;
  }
  return written;
}

std::string RunText(const std::vector<WrittenCharacter>& written) {
  std::string text;
  // Room for a character and one space or break per entry plus the three closing breaks; a longer
  // text simply grows.
  text.reserve(written.size() * 2 + 3);
  for (const WrittenCharacter& w : written) text += w.text;
  text += "\n\n\n";
  return text;
}

int WriteRecognitionText(std::string& slots, int count, const Separation& marks,
                         const ResultTarget& target, std::string& error) {
  return AppendResultText(RunText(RunWritingPass(slots, count, marks)), target, error);
}

}  // namespace lumiro
