// orientation.h - how far a page's text is turned from upright.
//
// A page scanned or stored a quarter turn, a half turn or three quarters
// round reads as garbage: the orientation says by how much its text is
// turned, so that a caller can turn it upright before it is read (OCRmyPDF
// asks for it with --rotate-pages).
//
// The measure is Leptonica's (pixOrientDetect): on the page binarised, it
// counts the hit-miss matches of ascenders against descenders of letters
// read as they stand (the "up" confidence: positive upright, negative upside
// down) and read a quarter turn round (the "left" confidence).  Text in
// Latin letters has many more ascenders than descenders, so the sign and the
// size of the larger of the two tell the turn.  Its patterns suit letters of
// a certain size: body text at 300 dpi measures as well on the page reduced
// by 2 (each 2 x 2 block ink when any of it is) at a fifth of the cost, text
// at 600 dpi measures only so, text at 150 or 200 dpi only at full size.  So
// the reduced page is measured first, and the full page only when that was
// not decisive (bench/README.md, "Page orientation").
#ifndef LUMIRO_IMAGE_ORIENTATION_H
#define LUMIRO_IMAGE_ORIENTATION_H

#include "image/page_view.h"

namespace lumiro {

// Leptonica's decision thresholds (makeOrientDecision's defaults): the larger
// confidence must reach kLeptonicaMinConfidence and be kLeptonicaMinRatio
// times the other before Leptonica names a turn.
inline constexpr double kLeptonicaMinConfidence = 8.0;
inline constexpr double kLeptonicaMinRatio = 2.5;

// The confidence reported is Leptonica's times this, so that Leptonica's own
// threshold lands on 14, OCRmyPDF's default --rotate-pages-threshold (given
// on tesseract's scale): a page OCRmyPDF turns by default is one Leptonica
// would turn too.
inline constexpr double kConfidenceScale = 14.0 / kLeptonicaMinConfidence;

// Leptonica's threshold on that scale: a page measured at least this
// confident is turned (adaptive reading reads it turned upright).  Upright,
// no page measured so (900 rendered pages at 150 to 600 dpi: the most a
// wrong angle reached is 7.9, the median upright confidence 45; real scanned
// lines, too little text, give 0).
inline constexpr double kConfidentOrientation = kConfidenceScale * kLeptonicaMinConfidence;

struct PageOrientation {
  // How far the text is turned clockwise from upright: 0, 90, 180 or 270.
  // Turning the page that far anticlockwise sets it upright.
  int angle = 0;
  // kConfidenceScale x the larger of Leptonica's two confidences (absolute);
  // 0 when the page has no text to measure (blank, a few specks) or when
  // neither confidence is kLeptonicaMinRatio times the other (the page may
  // be turned a quarter or not: angle 0 then).  Below 14 the angle is a
  // guess a caller should not act on.
  double confidence = 0.0;
};

// The orientation of `page`, ink being every level <= inkLevel (as in
// SeparatePage).  Never fails: a page too small to measure, or one Leptonica
// cannot measure, is {0, 0}.  Prints nothing.
PageOrientation MeasureOrientation(const PageView& page, int inkLevel);

// The same, for a reader that turns the page only when it is confidently
// turned: a page whose ascenders and descenders at half size (Leptonica's
// up-down measure, half of its whole one) confidently say upright, or whose
// half-size measure finds it upright with any confidence, is taken as
// upright without the rest (an A4 page at 300 dpi: 5 to 40 ms saved);
// every other page is measured as MeasureOrientation measures it.  A turned page gives what
// MeasureOrientation gives; an upright one angle 0, with a confidence that
// may be the smaller half-size one.
PageOrientation MeasureOrientationToTurn(const PageView& page, int inkLevel);
// The same on the page's ink plane, for a caller that has it already.
PageOrientation MeasureOrientationToTurn(const InkBits& ink);

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_ORIENTATION_H
