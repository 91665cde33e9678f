// adaptive_read.h - reading a page with rules that measure the page.
//
// The fixed rules are set in pixels for 12 pt print at 300 dpi.  Adaptive
// reading keeps the separation into components, the 32 x 32 bitmaps, the
// features and the network, and measures everything else on the page
// itself: components far smaller or larger than the text are cleaned away,
// lines are found from the components' vertical overlap, every line gets a
// model (baseline, x-height, ascender height), word spaces come from the
// line's own gaps relative to its x-height, pieces stacked in one column
// are judged together, and the line's geometry decides what the bitmap
// cannot (case, punctuation).  A line is read glyph by glyph in the steps
// glyph_line_reader.h describes.
#ifndef LUMIRO_ENGINE_ADAPTIVE_ADAPTIVE_READ_H
#define LUMIRO_ENGINE_ADAPTIVE_ADAPTIVE_READ_H

#include <vector>

#include "engine/adaptive/glyph_unit.h"
#include "engine/adaptive/page_layout.h"
#include "engine/core/page_result.h"
#include "engine/core/read_options.h"
#include "image/page_view.h"
#include "nn/neural_net.h"

namespace lumiro {

// Reads the page adaptively with the network: the recognition network (75
// outputs, "0" to "z"), whose answers the line's geometry rules settle, or
// adaptive reading's own network (adaptive_classes.h), which is shown every
// glyph whole with its geometry.  The page is a binary one (ink: levels <=
// kSeparationThreshold), or grey levels with `threshold`, the import's
// threshold over the whole page (ink below it); it is prepared first
// (prepared_page.h: a local threshold where the paper is uneven, white print
// on black inverted, small text scaled up) and every box of the result
// given back in its own rows and columns.  Characters' texts are UTF-8.  Components left out
// as larger than the text are listed in PageResult::skipped; the line models
// in PageResult::lines.  Never fails on the page's content: a page of noise
// or of one blot reads as little or no text.  A page whose text stands
// turned a quarter, a half or three quarters round (MeasureOrientationToTurn at
// least kConfidentOrientation) is read turned upright, its boxes given back
// in the page's own rows and columns and PageResult::textAngle set.  The
// observer is asked for cancellation; its other hooks are not called.
PageResult ReadAdaptive(const CNeuralNet& net, const PageView& page, int threshold,
                        CReadObserver* observer = nullptr);

// A laid-out line's model in the input page's coordinates (the layout's
// turn undone): what PageResult::lines holds for it.
LineGeometry PageLineGeometry(const PageLayout& layout, const TextLine& line);
// Puts result line `line` (laid out as `l`) into the result's blocks and
// paragraphs: a new block when l's block is not the last line's (`block`,
// updated; a line of no block is a block alone), a new paragraph where l
// begins one.
void AddToBlocks(PageResult& result, const TextLine& l, int line, int& block);

// The glyph units of every line of the page, in reading order, then the
// line's joinable neighbours, with the inputs `net` would be given
// (features, and geometry for the adaptive network).  What the training
// tools label.
GlyphUnits AdaptiveGlyphUnits(const CNeuralNet& net, const PageView& page, int threshold);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_ADAPTIVE_READ_H
