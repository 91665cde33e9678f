// character_stage.h - the described run's character stage, over the core.
//
// Separates the page, loads the weights, reads every character with the
// recognizer (recognizer.h) and, only when every character succeeded,
// appends the page's text to the target.  On the way it sets progress
// positions 30 (separation), 50 (set-up) and 60 (the character loop),
// writes the per-character diagnostic lines ("Character %d bitmap" and the
// 75 outputs), shows the messages the user must act on and writes the
// failing step of a character on the error stream.
#ifndef LUMIRO_ENGINE_CHARACTER_STAGE_H
#define LUMIRO_ENGINE_CHARACTER_STAGE_H

#include <string>

#include "engine/character_input.h"
#include "engine/recognizer.h"
#include "io/result_file.h"
#include "image/page_view.h"
#include "platform/platform.h"

namespace lumiro {

// Returns 0 (text written), 1 (separation failed, a box larger than 128, the
// weights file refused, or the result could not be written), -1 (a
// character's pixels, bitmap or features could not be produced) or 2 (the
// progress reported cancellation; nothing shown).  Nothing is written to
// `target` unless the status is 0.
// Shows what the run shows for a failed read, and returns the run's status
// for it: the separation's message and "Error in character separation.."
// (1), the failing character's line on the error stream (1 for a box too
// big, -1 otherwise), nothing for a cancelled read (2).  0 for a read that
// succeeded.
int ReportReadFailure(const PageResult& result);

// `observer`, when given, is told of the read's steps as well.  With
// Reading::kAdaptive the page is read adaptively (adaptive_reading.h): it
// never fails on the page's content and writes no per-character lines; the
// weights, the progress positions, cancellation and the result file are as
// above.
int RunCharacterStage(const PageView& page, const std::string& weightsPath, int threshold,
                      CProgress& progress, const ResultTarget& target,
                      ReadObserver* observer = nullptr, Reading reading = Reading::kExact);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_CHARACTER_STAGE_H
