// two_classes.h - the split of sorted values into two classes that best
// separates them (Otsu's criterion: the greatest n0 * n1 * (m1 - m0)^2).
#ifndef LUMIRO_ENGINE_ADAPTIVE_TWO_CLASSES_H
#define LUMIRO_ENGINE_ADAPTIVE_TWO_CLASSES_H

#include <span>
#include <vector>

namespace lumiro {

struct TwoClasses {
  size_t split = 0;         // values[0 .. split) low, [split ..) high; 0: no split
  double lowMean = 0.0, highMean = 0.0;
};

// Requires `sorted` in ascending order.  A split never falls between equal
// values; the first best split wins.
inline TwoClasses SplitTwoClasses(std::span<const double> sorted) {
  const size_t n = sorted.size();
  std::vector<double> prefix(n + 1, 0.0);
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + sorted[i];
  TwoClasses out;
  double best = -1.0;
  for (size_t i = 1; i < n; ++i) {
    if (sorted[i] == sorted[i - 1]) continue;
    const double m0 = prefix[i] / static_cast<double>(i);
    const double m1 = (prefix[n] - prefix[i]) / static_cast<double>(n - i);
    const double score = static_cast<double>(i) * static_cast<double>(n - i) * (m1 - m0) * (m1 - m0);
    if (score > best) {
      best = score;
      out = {i, m0, m1};
    }
  }
  return out;
}

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_TWO_CLASSES_H
