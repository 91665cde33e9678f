// classification.h - from the network's 75 outputs to one corrected character.
//
// Class j (0..74) stands for the character with code 48 + j, "0" to "z".
// Classification takes the strictly greatest output (the lowest class on
// ties; "0" with confidence 0.0 when no output is above 0.0).  The size and
// confidence rules then repair characters whose box or confidence betrays a
// confusion, and the context rules, applied while the text is written, look
// at the neighbouring characters and merge dotted and doubled pairs.
#ifndef LUMIRO_ENGINE_CLASSIFICATION_H
#define LUMIRO_ENGINE_CLASSIFICATION_H

#include <span>
#include <string>

namespace lumiro {

inline constexpr int kClassCount = 75;

// The character of class j.  Requires 0 <= j < kClassCount.
constexpr char ClassCharacter(int j) { return static_cast<char>('0' + j); }

struct Classification {
  char character = '0';
  double confidence = 0.0;
};

// Picks the winning class.  Writes every output as "%.3f " to the diagnostic
// stream, in class order.  Requires outputs.size() == kClassCount.
Classification Classify(std::span<const double> outputs);

// The eight size and confidence rules, in order, for a character whose box is
// `height` rows by `width` columns.
char ApplySizeRules(char character, double confidence, int height, int width);

// Merge groups of the pair rules: which marks follow the written character.
enum class MergeGroup { kNone, kDotted, kDoubled };

struct ContextResult {
  char written;  // the character to write at position k
  MergeGroup group;  // kNone: position k + 1 was not consumed
};

// The context rules at position k (1..count) of the result buffer `slots`
// (slot 0 a space, slots 1..count the characters, slot count + 1 zero).
// Rewrites slot k with the written character; prevHasSpace is the space
// mark of character k - 1.  Requires 1 <= k and k + 1 < slots.size().
ContextResult ApplyContextRules(std::string& slots, size_t k, bool prevHasSpace);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_CLASSIFICATION_H
