// dialog_units.h - dialog units to pixels for the windows' 8-point font.
//
// Every window is laid out in dialog units: a quarter of the font's average
// character width horizontally and an eighth of its height vertically.  For
// the 8-point font the base units are 6 by 13 pixels, so x counts 1.5 pixels
// and y 1.625 pixels.  Like the desktop's own conversion, the product is
// rounded to the nearest pixel, halves away from zero.
#ifndef LUMIRO_APP_DIALOG_UNITS_H
#define LUMIRO_APP_DIALOG_UNITS_H

namespace lumiro {

inline constexpr int kBaseUnitX = 6;   // average character width, pixels
inline constexpr int kBaseUnitY = 13;  // character height, pixels

// Rounded du * num / den for du >= 0.
constexpr int ScaleRounded(int du, int num, int den) {
  return (du * num + den / 2) / den;
}

// Horizontal dialog units to pixels (du >= 0).
constexpr int DluX(int du) {
  return ScaleRounded(du, kBaseUnitX, 4);
}
// Vertical dialog units to pixels (du >= 0).
constexpr int DluY(int du) {
  return ScaleRounded(du, kBaseUnitY, 8);
}

}  // namespace lumiro

#endif  // LUMIRO_APP_DIALOG_UNITS_H
