// classification.cc - winner-takes-all classification and the fixed
// correction rules.
#include "engine/classification.h"

#include "platform/platform.h"

namespace lumiro {
namespace {

// Turns a network's outputs into the character to write: the strongest output first, then repairs
// from confidence and box size, then repairs from the neighbours in the result buffer. Each
// context call stores its answer back in the buffer, so with ascending positions the next call
// sees the corrected left neighbour.
constexpr bool IsSmall(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

Classification Classify(std::span<const double> outputs) {
  const bool diagnostics = DiagnosticStream() != nullptr;
  double best = 0.0;
  int winner = 0;
  for (int j = 0; j < kClassCount; ++j) {
    const double v = outputs[static_cast<size_t>(j)];
    if (diagnostics) DiagnosticPrintf("%.3f ", v);
    if (v > best) {
      best = v;
      winner = j;
    }
  }
  return {ClassCharacter(winner), best};
}

char ApplySizeRules(char c, double confidence, int height, int width) {
  if (c == 'k' && confidence < 0.04) c = 'L';
  if (c == '?' && confidence < 0.02) c = 'T';
  if (c == 'N' && confidence < 0.02) c = 'F';
  // Replaces whatever the lines above left: a "k" at 0.03 in a box 14 wide and 20 high becomes
  // "L", then "f".
  if (confidence < 0.065 && InRange(width, 12, 16)) c = 'f';
  if (InRange(height, 1, 6) && InRange(width, 1, 6)) c = '.';
  if (InRange(height, 1, 6) && !InRange(width, 1, 6)) c = '-';
  // Height alone decides here, at any width or confidence. A height of 7 meets none of the height
  // rules.
  if (InRange(height, 8, 13)) c = ',';
  if (c == 'p' && confidence < 0.05) c = 'U';
  return c;
}

ContextResult ApplyContextRules(std::string& slots, size_t k, bool prevHasSpace) {
  const char prev = slots[k - 1];
  char cur = slots[k];
  const char next = slots[k + 1];
  // A capital or a zero right after a small letter, with no space between,
  // is taken for the small letter.
  if (IsCapital(cur) && IsSmall(prev) && !prevHasSpace) cur = static_cast<char>(cur + 32);
  if (cur == '0' && IsSmall(prev) && !prevHasSpace) cur = 'o';

  ContextResult result{cur, MergeGroup::kNone};
  // Tests the character as already lowered: in "aI." the "I" is "i" by now.
  if ((cur == 'i' || cur == '1' || cur == 'l' || cur == 'I') && next == '.') {
    result = {'i', MergeGroup::kDotted};
  } else if ((cur == 'J' || cur == 'j') && next == '.') {
    result = {'j', MergeGroup::kDotted};
  } else if (cur == '.' && next == '.') {
    result = {':', MergeGroup::kDoubled};
  } else if (cur == ',' && next == ',') {
    result = {'"', MergeGroup::kDoubled};
  } else if (cur == '-' && next == '-') {
    result = {'=', MergeGroup::kDoubled};
  }
  // Slot k + 1 keeps its mark; only the returned group says it was consumed.
  slots[k] = result.written;
  return result;
}

}  // namespace lumiro
