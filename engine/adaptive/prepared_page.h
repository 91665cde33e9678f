// prepared_page.h - a page made ready for adaptive reading: its white
// print on black turned to black on white, and small text scaled up, with
// the way back for what was read on it.
//
// The page adaptive reading is given is binarised (ink is level 0).  Two
// kinds of page read as nothing or as noise as they stand:
//  - white print on black (a page printed inverted, a dark box or banner on
//    a light page): the black is one large dense component whose holes are
//    letters.  Such a component whose holes hold several text-sized marks
//    is inverted within its box; a page mostly of ink, as a whole.
//  - small text (a 150-dpi scan, a photo of a page): strokes one or two
//    pixels thick and letters run together.  The text's height is measured
//    on the page (the median size of its components, not the resolution
//    the file states); text under kSmallText rows is scaled up by a whole
//    factor with linear interpolation and thresholded at half the range.
// A page that needs neither is read as it is, its levels untouched.
#ifndef LUMIRO_ENGINE_ADAPTIVE_PREPARED_PAGE_H
#define LUMIRO_ENGINE_ADAPTIVE_PREPARED_PAGE_H

#include <cstdint>
#include <vector>

#include "engine/core/page_result.h"
#include "image/page_view.h"

namespace lumiro {

// Text whose components' median size is under this many rows is scaled up
// so that it reaches at least kReadableText.
inline constexpr double kSmallText = 17.0;
inline constexpr double kReadableText = 26.0;

class CPreparedPage {
 public:
  // Prepares a page of bytes; a page of 32-bit levels (a text image file)
  // is read as it is.
  explicit CPreparedPage(const PageView& input);

  // The page to read: the input itself when nothing was needed.
  PageView View() const;
  bool Changed() const { return m_changed; }
  int Scale() const { return m_scale; }
  int InvertedRegions() const { return m_inverted; }
  // A box of the prepared page in the input page's rows and columns.
  ComponentBox ToInput(const ComponentBox& box) const;
  // Every box and line measure of `result` into the input page's rows and
  // columns.
  void ToInput(PageResult& result) const;

 private:
  PageView m_input;
  bool m_changed = false;
  int m_scale = 1;
  int m_inverted = 0;  // regions inverted (the whole page counts as one)
  int m_rows = 0, m_cols = 0;
  std::vector<uint8_t> m_levels;
};

// The median size (the larger of height and width) of a binary page's
// components that may be letters, in pixels; 0 when it has none.
double MedianComponentSize(const PageView& page);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_PREPARED_PAGE_H
