// number_text.h - numbers written the same whatever the locale: the output
// formats are read by programs, so "93.5" must never become "93,5".
#ifndef LUMIRO_OUTPUT_NUMBER_TEXT_H
#define LUMIRO_OUTPUT_NUMBER_TEXT_H

#include <string>

namespace lumiro {

// `value` with `decimals` digits after the point ("92.833099" for 6).  With
// `trim`, trailing zeros after the point go, then the point ("0.015", "0");
// a value that rounds to zero is written without a minus sign.  Requires
// `value` finite.
std::string FixedText(double value, int decimals, bool trim = false);

}  // namespace lumiro

#endif  // LUMIRO_OUTPUT_NUMBER_TEXT_H
