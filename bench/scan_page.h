// scan_page.h - the benchmarks' A4 page scanned at 300 dpi (2480 x 3508):
// light paper with noise, text lines of dark strokes with soft edges.
#ifndef LUMIRO_BENCH_SCAN_PAGE_H
#define LUMIRO_BENCH_SCAN_PAGE_H

#include <cstdint>
#include <random>

#include "io/bmp_file.h"

namespace lumiro::bench {

inline constexpr int kA4Width = 2480, kA4Height = 3508;

inline GreyPage MakeScanPage() {
  constexpr int kW = kA4Width, kH = kA4Height;
  GreyPage page;
  page.width = kW;
  page.height = kH;
  page.grey.resize(static_cast<size_t>(kW) * kH);
  std::mt19937 rng(7);
  for (int r = 0; r < kH; ++r) {
    const bool textLine = r > 150 && r < kH - 150 && (r / 40) % 3 != 2;
    for (int c = 0; c < kW; ++c) {
      int v = 225 + static_cast<int>(rng() % 24);
      if (textLine && c > 150 && c < kW - 150 && rng() % 11 < 2)
        v = 20 + static_cast<int>(rng() % 120);
      page.grey[static_cast<size_t>(r) * kW + c] = static_cast<uint8_t>(v);
    }
  }
  return page;
}

}  // namespace lumiro::bench

#endif  // LUMIRO_BENCH_SCAN_PAGE_H
