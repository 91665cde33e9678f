// exact_read.h - a page read with the fixed rules, byte for byte as the
// desktop application reads it.
//
// Separation, then for every component the per-character road
// (engine/core/character_input.h), the forward pass, the ranking of the
// outputs and the size and confidence rules, then the writing pass with the
// context rules.
#ifndef LUMIRO_ENGINE_EXACT_EXACT_READ_H
#define LUMIRO_ENGINE_EXACT_EXACT_READ_H

#include <vector>

#include "engine/core/page_result.h"
#include "engine/core/read_options.h"
#include "image/page_view.h"
#include "image/separation.h"
#include "nn/neural_net.h"

namespace lumiro {

// The separation without the components larger than any character, and
// their boxes.
Separation WithoutLargeComponents(const Separation& separation,
                                  std::vector<ComponentBox>& skipped);

// Reads a page already separated with the recognition network `net`.
// `threshold` is the import's threshold, used for the bitmaps.
PageResult ReadExactSeparated(const CNeuralNet& net, const PageView& page,
                              const Separation& separation, int threshold,
                              CReadObserver* observer = nullptr);

// Separates the page with kSeparationThreshold and reads it.  With
// `skipLarge` (ReadOptions::skipLarge) the components larger than any
// character are left out and listed in PageResult::skipped.
PageResult ReadExact(const CNeuralNet& net, const PageView& page, int threshold,
                     CReadObserver* observer = nullptr, bool skipLarge = false);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_EXACT_EXACT_READ_H
