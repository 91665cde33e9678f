// character_stage.h - from a page image to its recognised text.
//
// Separates the page, loads the weights once, runs every character through
// pixels, 32 x 32 bitmap, features, network, classification and the size and
// confidence rules, and only when every character succeeded runs the writing
// pass.  Progress positions 30, 50 and 60 mark separation, set-up and the
// character loop.
#ifndef LUMIRO_ENGINE_CHARACTER_STAGE_H
#define LUMIRO_ENGINE_CHARACTER_STAGE_H

#include <string>

#include "engine/result_writer.h"
#include "image/gray_image.h"
#include "platform/platform.h"

namespace lumiro {

// Largest box height or width a character may have, in pixels.
inline constexpr int kMaxCharacterSide = 128;

// Returns 0 (text written), 1 (separation failed, a box larger than 128, the
// weights file refused, or the result could not be written) or -1 (a
// character's pixels, bitmap or features could not be produced).  Nothing is
// written to `target` unless the status is 0.
int RunCharacterStage(CPageImage& page, const std::string& weightsPath, CProgress& progress,
                      const ResultTarget& target);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_CHARACTER_STAGE_H
