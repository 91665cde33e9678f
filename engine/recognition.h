// recognition.h - one complete recognition run, the engine's only entry.
//
// RecognizeText reads the text image file into a page image, separates the
// page into characters, classifies every character with the perceptron,
// corrects it with the fixed rules and appends the text to the result file.
// The first failing step ends the run; a failed run appends nothing.
#ifndef LUMIRO_ENGINE_RECOGNITION_H
#define LUMIRO_ENGINE_RECOGNITION_H

#include <string>

#include "engine/result_writer.h"
#include "platform/platform.h"

namespace lumiro {

// Run statuses.  The caller tells only zero from non-zero.
inline constexpr int kRunOk = 0;
inline constexpr int kRunInputFailed = 1;   // text image rejected, separation or size failure
inline constexpr int kRunCharFailed = -1;   // a character's pixels, bitmap or features failed

// Progress positions: 10 at the start, 90 in the end steps.  Messages the
// user must act on go through the current platform; the mark tables are
// cleared at the end of every run that gets past opening the file.
//
// When the text image file cannot be opened the run shows "Could not open
// file" and "Click on Browse Button first" and returns kRunInputFailed; the
// process keeps running.
//
// This form appends the text to the user's result file, DefaultResultPath().
int RecognizeText(const std::string& textImagePath, const std::string& weightsPath,
                  CProgress& progress);

// The same run, writing the text to `target`.
int RecognizeText(const std::string& textImagePath, const std::string& weightsPath,
                  CProgress& progress, const ResultTarget& target);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_RECOGNITION_H
