// orientation.cc - the page's orientation from Leptonica's measure (see
// orientation.h).
#include "image/orientation.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "image/ink_pix.h"
#include "image/quiet_leptonica.h"

namespace lumiro {
namespace {

// Smaller pages are left unmeasured: a few lines at most, too few letters
// for a count that means anything.
constexpr int kMinSide = 64;

// makeOrientDecision takes 0 for its default threshold (8): the least
// confidence above 0 instead.
constexpr l_float32 kAnyConfidence = 1e-6f;

// Leptonica's measure of `pix`, and its decision with its ratio but any
// confidence above 0 (a weak page still says its likely turn, with a
// confidence below 14).  {0, 0} when it cannot tell.
PageOrientation Measure(Pix* pix) {
  if (!pix) return {};
  l_float32 up = 0.0f, left = 0.0f;
  if (pixOrientDetect(pix, &up, &left, 0, 0) != 0) return {};
  l_int32 turn = L_TEXT_ORIENT_UNKNOWN;
  if (makeOrientDecision(up, left, kAnyConfidence, static_cast<l_float32>(kLeptonicaMinRatio),
                         &turn, 0) != 0)
    return {};
  PageOrientation orientation;
  switch (turn) {
    case L_TEXT_ORIENT_UP: orientation.angle = 0; break;
    case L_TEXT_ORIENT_RIGHT: orientation.angle = 90; break;  // the letters' tops to the right
    case L_TEXT_ORIENT_DOWN: orientation.angle = 180; break;
    case L_TEXT_ORIENT_LEFT: orientation.angle = 270; break;
    default: return {};
  }
  orientation.confidence = kConfidenceScale * std::max(std::abs(up), std::abs(left));
  return orientation;
}

bool Decisive(const PageOrientation& o) { return o.confidence >= kConfidentOrientation; }

// Half size first; full size unless the half-size measure decides, or,
// with `uprightEnough`, finds the page upright at all.
PageOrientation MeasureAtTwoSizes(const InkBits& ink, bool uprightEnough) {
  if (ink.rows < kMinSide || ink.cols < kMinSide) return {};
  SilenceLeptonica();
  PixPtr full = PixOfInk(ink);
  if (!full) return {};
  const PixPtr reduced(pixReduceRankBinary2(full.get(), 1, nullptr));
  if (uprightEnough && reduced) {
    // Half of Leptonica's measure, without turning the page: ascenders
    // over descenders as it stands.  Confidently upright is enough.
    l_float32 up = 0.0f;
    if (pixUpDownDetect(reduced.get(), &up, 0, 0, 0) == 0 &&
        kConfidenceScale * up >= kConfidentOrientation)
      return {0, kConfidenceScale * up};
  }
  const PageOrientation half = Measure(reduced.get());
  if (Decisive(half) || (uprightEnough && half.angle == 0 && half.confidence > 0)) return half;
  const PageOrientation whole = Measure(full.get());
  return whole.confidence >= half.confidence ? whole : half;
}

}  // namespace

PageOrientation MeasureOrientation(const PageView& page, int inkLevel) {
  if (page.rows < kMinSide || page.cols < kMinSide) return {};
  return MeasureAtTwoSizes(page.Ink(inkLevel), false);
}

PageOrientation MeasureOrientationToTurn(const PageView& page, int inkLevel) {
  if (page.rows < kMinSide || page.cols < kMinSide) return {};
  return MeasureAtTwoSizes(page.Ink(inkLevel), true);
}

PageOrientation MeasureOrientationToTurn(const InkBits& ink) { return MeasureAtTwoSizes(ink, true); }

}  // namespace lumiro
