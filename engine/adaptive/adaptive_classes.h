// adaptive_classes.h - the classes and inputs of adaptive reading's own
// network.
//
// The recognition network answers 75 classes, "0" to "z", from the 336
// features of the 32 x 32 bitmap alone.  Adaptive reading's network answers
// the characters real documents use: every printable ASCII character from
// "!" to "~" in code order, then the typographic characters of English text
// and the accented letters of French, German and Spanish names, each a UTF-8
// string.  Its inputs are the 336 features followed by the glyph's geometry
// measured against its line (GeometryInputs), which the stretched bitmap has
// lost: so the network itself tells "c" from "C", "," from "'" and "-" from
// "—".  One more output, the last, answers "not one character": ink of
// touching glyphs or a piece broken off one, which reading then cuts or
// joins.  A weights file of such a network has the usual text format with
// its own sizes in the header: kAdaptiveInputs, any hidden layer, and
// AdaptiveOutputCount() outputs.
#ifndef LUMIRO_ENGINE_ADAPTIVE_ADAPTIVE_CLASSES_H
#define LUMIRO_ENGINE_ADAPTIVE_ADAPTIVE_CLASSES_H

#include <cstdint>
#include <span>
#include <string_view>

#include "image/component_box.h"
#include "nn/neural_net.h"

namespace lumiro {

inline constexpr int kFeatureInputs = 336;
inline constexpr int kGeometryInputs = 6;
inline constexpr int kAdaptiveInputs = kFeatureInputs + kGeometryInputs;

// Number of classes: 94 ASCII characters and 24 others.
int AdaptiveClassCount();
// The classes and the "not one character" output.
int AdaptiveOutputCount();
// The "not one character" output's index: AdaptiveClassCount().
int RejectOutput();
// The UTF-8 text of class j; requires 0 <= j < AdaptiveClassCount().
std::string_view AdaptiveClassText(int j);
// The class of a code point, -1 when no class stands for it.
int AdaptiveClassOf(char32_t codePoint);

// Whether a class's text is a typographic quote or dash: ‘ ’ “ ” – —.
bool IsQuoteOrDash(std::string_view text);

// The text of output j of a page's network: an adaptive class
// (adaptiveClasses) or "0" to "z"; empty for the "not one character" output.
std::string OutputText(bool adaptiveClasses, int j);

// True when the network has the adaptive network's inputs and outputs.
bool IsAdaptiveNetwork(const CNeuralNet& net);

// The geometry inputs of a glyph whose ink box is `box` with `inkPixels`
// pixels of ink, on a line whose baseline row under the glyph's centre is
// `baseline` (the bottom row of letters standing on it) and whose x-height
// and ascender height are `xHeight` and `ascender` rows:
//   0  height / x-height / 2
//   1  width / x-height / 2
//   2  top's height above the x-height line, in x-heights
//   3  bottom's height above the baseline, in x-heights
//   4  ink pixels / box area
//   5  ascender / x-height - 1
// each clamped to [-2, 2].  Requires xHeight > 0.
void GeometryInputs(const ComponentBox& box, int64_t inkPixels, double baseline, double xHeight,
                    double ascender, std::span<double, kGeometryInputs> out);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_ADAPTIVE_CLASSES_H
