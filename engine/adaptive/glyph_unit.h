// glyph_unit.h - a glyph as adaptive reading first shows it to the
// network, for the training tools to label.
#ifndef LUMIRO_ENGINE_ADAPTIVE_GLYPH_UNIT_H
#define LUMIRO_ENGINE_ADAPTIVE_GLYPH_UNIT_H

#include <vector>

#include "image/component_box.h"
#include "image/ink_components.h"

namespace lumiro {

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

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_GLYPH_UNIT_H
