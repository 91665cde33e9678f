// prepared_page.h - a page made ready for adaptive reading: binarised
// (with a local threshold where its paper is uneven), its white print on
// black turned to black on white, and small text scaled up, with the way
// back for what was read on it.
//
// Adaptive reading is given a page of grey levels with its threshold (the
// import's, over the whole page), or a page already binarised (levels 0 and
// 255).  The prepared page is binary: ink is level 0.
//  - Uneven paper (a photo lit from one side, shading): where the page's
//    own threshold would make the paper of more than 2% of its 64-pixel
//    tiles ink, the page is binarised by Sauvola's local threshold
//    (Leptonica; on real pages in a shadow it read 91.6% and 94.9% of the
//    words where Leptonica's background normalisation read 0% and 95.0%),
//    its window half-width 1.5 text sizes.
//  - White print on black (a page printed inverted, a dark box or banner on
//    a light page): a page mostly of ink is printed inverted, or lies in a
//    shadow its threshold makes ink; its levels inverted and thresholded
//    anew are weighed against Sauvola's threshold of them as they stand,
//    and the one with less ink is taken (the other keeps a dark ground, or
//    the light paper, as ink).  On a light page the black is
//    one large dense component whose holes are letters: such a component
//    whose holes hold several text-sized marks, and most of its paper, is
//    inverted within its box.
//  - Small text (a 150-dpi scan, a photo of a page): strokes one or two
//    pixels thick and letters run together.  The text's height is measured
//    on the page (TextSizeOf, not the resolution
//    the file states); text under kSmallText pixels is scaled up by a whole
//    factor, its grey levels interpolated linearly, and binarised again so
//    that its ink keeps the amount the grey levels held (the page's own
//    threshold thins strokes whose pixels are mixed with the paper).
// A page that needs none of this is binarised with its own threshold, as
// the exact road's pages are.
#ifndef LUMIRO_ENGINE_ADAPTIVE_PREPARED_PAGE_H
#define LUMIRO_ENGINE_ADAPTIVE_PREPARED_PAGE_H

#include <cstdint>
#include <vector>

#include "engine/core/page_result.h"
#include "image/page_view.h"

namespace lumiro {

// Text whose size (TextSizeOf) is under this many pixels is scaled up so
// that it reaches at least kReadableText: an x-height of about 12 pixels,
// to one of about 20.
inline constexpr double kSmallText = 18.0;
inline constexpr double kReadableText = 30.0;

class CPreparedPage {
 public:
  // Prepares a page of bytes: grey levels with their threshold (ink below
  // it), or binary (every level 0 or 255: ink is 0, whatever the
  // threshold).  A page of 32-bit levels (a text image file) is read as it
  // is.
  CPreparedPage(const PageView& input, int threshold);

  // The page to read: the input itself when it was binary and needed
  // nothing.
  PageView View() const;
  int Scale() const { return m_scale; }
  int InvertedRegions() const { return m_inverted; }
  bool LocalThreshold() const { return m_local; }
  // A box of the prepared page in the input page's rows and columns.
  ComponentBox ToInput(const ComponentBox& box) const;
  // Every box and line measure of `result` into the input page's rows and
  // columns.
  void ToInput(PageResult& result) const;

 private:
  PageView m_input;
  bool m_own = false;  // m_levels holds the page to read
  bool m_local = false;
  int m_scale = 1;
  int m_inverted = 0;  // regions inverted (the whole page counts as one)
  int m_rows = 0, m_cols = 0;
  std::vector<uint8_t> m_levels;
};

// The text's size on a binary page: the upper quartile of the sizes (the
// larger of height and width) of its components that may be letters (no
// larger than half the page's height or width), about
// the height of letters with ascenders, in pixels; 0 when it has too few.
double TextSizeOf(const PageView& page);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_PREPARED_PAGE_H
