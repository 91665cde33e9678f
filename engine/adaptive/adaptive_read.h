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
// cannot (case, punctuation).  The algorithm is described in
// adaptive_reading.cc.
#ifndef LUMIRO_ENGINE_ADAPTIVE_ADAPTIVE_READ_H
#define LUMIRO_ENGINE_ADAPTIVE_ADAPTIVE_READ_H

#include <vector>

#include "engine/core/page_result.h"
#include "image/ink_components.h"
#include "engine/core/read_options.h"
#include "image/page_view.h"
#include "nn/neural_net.h"

namespace lumiro {

// Reads the page (ink: levels <= kSeparationThreshold) adaptively with the
// network: the recognition network (75 outputs, "0" to "z"), whose answers
// the line's geometry rules settle, or adaptive reading's own network
// (adaptive_classes.h), which is shown every glyph whole with its geometry.  `threshold` is the import's threshold,
// used for the bitmaps.  Characters' texts are UTF-8.  Components left out
// as larger than the text are listed in PageResult::skipped; the line models
// in PageResult::lines.  Never fails on the page's content: a page of noise
// or of one blot reads as little or no text.  The observer is asked for
// cancellation; its other hooks are not called.
PageResult ReadAdaptive(const CNeuralNet& net, const PageView& page, int threshold,
                        ReadObserver* observer = nullptr);

// A glyph as adaptive reading first shows it to the network: the pieces the
// layout stacks in one column (the dot and stem of "i", an accent and its
// letter, the parts of ":"), before any cut; or two neighbours close enough
// to be joined, read together (`joined`).
struct GlyphUnit {
  int line = 0;                // the line's number, in reading order
  bool joined = false;         // two neighbouring glyphs together
  ComponentBox box;            // in the page's coordinates
  std::vector<InkRun> runs;    // its ink, in the coordinates of the page as laid
                               // out (the page's own unless it was turned)
  std::vector<double> inputs;  // the network's inputs (net.NumInputs() values)
};
struct GlyphUnits {
  bool turned = false;  // the layout turned the page straight first
  std::vector<GlyphUnit> units;
};

// The glyph units of every line of the page, in reading order, then the
// line's joinable neighbours, with the inputs `net` would be given
// (features, and geometry for the adaptive network).  What the training
// tools label.
GlyphUnits AdaptiveGlyphUnits(const CNeuralNet& net, const PageView& page, int threshold);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_ADAPTIVE_READ_H
