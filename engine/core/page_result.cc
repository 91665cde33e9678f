// page_result.cc - a page result's text, and the message of a failed read.
#include "engine/core/page_result.h"

#include <algorithm>

namespace lumiro {
namespace {

// Puts a page result into words: the joined text of its characters, or the message for a read that
// failed. The message follows the status first and, for a failed character, the step that failed.
const char* StepMessage(CharacterStep step) {
  switch (step) {
    case CharacterStep::kNone: return "";
    case CharacterStep::kTooBig: return "too big...";
    case CharacterStep::kPixels: return "Error in setting gray level image...";
    case CharacterStep::kBitmap: return "Error in constructing bitmap...";
    case CharacterStep::kFeatures: return "Error in extracting features...";
    case CharacterStep::kFeatureCopy: return "Error in getting features...";
  }
  return "";
}

}  // namespace

std::string PageResult::Text() const {
  std::string text;
  // A guess of two bytes per character, plus the three closing line breaks; longer text only grows
  // the string.
  text.reserve(characters.size() * 2 + 3);
  // A blank line before every paragraph but the first.
  std::vector<int> starts;
  for (const TextBlockLines& block : blocks)
    for (const ParagraphLines& p : block.paragraphs)
      if (p.firstLine > 0) starts.push_back(p.firstLine);
  // The binary search below needs ascending order, which blocks in reading order need not give.
  std::sort(starts.begin(), starts.end());
  int line = 0;
  for (const CharacterResult& c : characters) {
    if (c.line != line) {
      line = c.line;
      if (std::binary_search(starts.begin(), starts.end(), line)) text += '\n';
    }
    text += c.text;
  }
  text += "\n\n\n";
  return text;
}

std::string DescribeFailure(const PageResult& result) {
  switch (result.status) {
    case ReadStatus::kOk:
      return {};
    case ReadStatus::kCancelled:
      return "Recognition cancelled";
    case ReadStatus::kSeparationFailed:
      return result.separation == SeparationStatus::kTooManyComponents
                 ? "Too many components on the page (more than " +
                       std::to_string(kMaxComponents) + ")..."
                 : "Stack overflow, bailing out..";
    case ReadStatus::kCharacterFailed:
      if (result.step == CharacterStep::kTooBig)
        return "Character " + std::to_string(result.character) + " too big...";
      return StepMessage(result.step);
  }
  return {};
}

}  // namespace lumiro
