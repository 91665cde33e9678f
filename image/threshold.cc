// threshold.cc - the between-class variance threshold from one histogram.
#include "image/threshold.h"

namespace lumiro {

int ComputeThresholdFromHistogram(std::span<const uint64_t, 256> histogram) {
  int lowest = 255, highest = 0;
  for (int v = 0; v < 256; ++v) {
    if (histogram[static_cast<size_t>(v)] == 0) continue;
    if (v < lowest) lowest = v;
    if (v > highest) highest = v;
  }
  const int t0 = lowest + 1;
  if (t0 > highest - 2) return kNoContrastThreshold;  // also an empty page

  // The initial classes: below t0 and above t0; the pixels of level t0 are
  // in neither.
  double nDark = 0.0, sumDark = 0.0, nLight = 0.0, sumLight = 0.0;
  for (int v = 0; v < 256; ++v) {
    const double n = static_cast<double>(histogram[static_cast<size_t>(v)]);
    if (v < t0) {
      nDark += n;
      sumDark += n * v;
    } else if (v > t0) {
      nLight += n;
      sumLight += n * v;
    }
  }
  double meanDark = sumDark / nDark;
  double meanLight = sumLight / nLight;

  int threshold = kNoContrastThreshold;
  double best = 0.0;
  for (int t = t0; t < highest - 1; ++t) {
    const double diff = meanLight - meanDark;
    const double score = nDark * nLight * (diff * diff);
    const double m = static_cast<double>(histogram[static_cast<size_t>(t)]);
    nDark = nDark + m;
    nLight = nLight - m;
    meanDark = ((nDark - m) * meanDark + m * t) / nDark;
    meanLight = nLight > 0.0 ? ((nLight + m) * meanLight - m * t) / nLight : 0.0;
    if (score > best) {  // strictly: on ties the lowest candidate wins
      best = score;
      threshold = t;
    }
  }
  return threshold;
}

int ComputeThreshold(std::span<const uint8_t> grey, int rows, int cols) {
  CLevelCounter counter;
  counter.Add(grey.first(static_cast<size_t>(rows) * static_cast<size_t>(cols)));
  const std::array<uint64_t, 256> histogram = counter.Histogram();
  return ComputeThresholdFromHistogram(histogram);
}

}  // namespace lumiro
