// separation.h - a page separated into its connected ink components.
//
// Separation labels every 8-connected patch of ink (a pixel whose grey level
// is at most the threshold) and numbers the patches in reading order: lines
// from the top, each line left to right.  Beside the boxes it returns the two
// layout marks the text is written with: a space after a component when at
// least four blank columns follow it across its line's band of rows, and a
// line break after the last component of each line.  The algorithm is
// described in separation.cc.
#ifndef LUMIRO_IMAGE_SEPARATION_H
#define LUMIRO_IMAGE_SEPARATION_H

#include <cstdint>
#include <span>
#include <vector>

#include "image/component_box.h"

namespace lumiro {

// The most components a page may hold.  A page of specks at the largest page
// size would otherwise hold millions, and reading each costs the character
// stage tens of microseconds: the page is refused instead.  Dense text pages
// hold a few thousand.
inline constexpr int kMaxComponents = 200000;

enum class SeparationStatus {
  kOk,
  kStackOverflow,      // a component too large for the pending stack (a wide dark border)
  kTooManyComponents,  // more than kMaxComponents
};

// The components of one page, in reading order.  Component k (1..Count())
// is entry k - 1 of every vector.
struct Separation {
  SeparationStatus status = SeparationStatus::kOk;
  std::vector<ComponentBox> boxes;
  std::vector<uint8_t> spaceAfter;      // 1: a space follows component k
  std::vector<uint8_t> lineBreakAfter;  // 1: a line break follows component k

  int Count() const { return static_cast<int>(boxes.size()); }
  // The marks of component k; false for any k outside 1..Count() (the
  // writing pass asks for 0 and Count() + 1).
  bool SpaceAfter(int k) const { return Mark(spaceAfter, k); }
  bool LineBreakAfter(int k) const { return Mark(lineBreakAfter, k); }

 private:
  static bool Mark(const std::vector<uint8_t>& marks, int k) {
    return k >= 1 && static_cast<size_t>(k) <= marks.size() && marks[static_cast<size_t>(k - 1)] != 0;
  }
};

// Separates a rows x cols row-major page (32-bit grey levels or bytes).
// Ink is every pixel <= threshold.  Requires pixels.size() == rows * cols.
// On a failure the status says why and the vectors are empty.
Separation SeparatePage(std::span<const int32_t> pixels, int rows, int cols, int threshold);
Separation SeparatePage(std::span<const uint8_t> pixels, int rows, int cols, int threshold);

// The same by the flood fill the separation is defined by (SeparatePage
// replays it over the page's runs of ink, and falls back on it only for a
// page with a component too large to be sure of the pending stack); for
// tests and benchmarks that hold the two roads side by side.
Separation SeparatePageByFlood(std::span<const int32_t> pixels, int rows, int cols, int threshold);

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_SEPARATION_H
