// threshold.h - the binarisation threshold of a page: a between-class
// variance threshold in the manner of Otsu's method over all its grey
// levels, and the histogram it is computed from.
#ifndef LUMIRO_IMAGE_THRESHOLD_H
#define LUMIRO_IMAGE_THRESHOLD_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lumiro {

// Threshold given to a page without contrast: one whose highest grey level
// exceeds its lowest by less than 3 leaves no candidate to score.  The middle
// of the grey scale classes such a page by its absolute level: a blank white
// sheet gets no ink (lowest + 1 would make every pixel of it ink), a uniformly
// dark page is all ink.
inline constexpr int kNoContrastThreshold = 128;

// The binarisation threshold of a rows x cols byte matrix (row-major, `grey`
// holds at least rows * cols bytes).  With lowest and highest the extreme
// levels, the candidates are lowest + 1 .. highest - 2; candidate t scores
// nDark x nLight x (meanLight - meanDark)^2, where the classes start as the
// pixels below and above lowest + 1 and each step moves the pixels of level
// t from the light class to the dark one (so the pixels of level lowest + 1,
// never in the light class, are nevertheless taken from it in the first
// step).  The first candidate with the greatest score above 0 wins.  No
// candidate: kNoContrastThreshold.  Counts, sums and means are doubles; the
// counts per level come from one histogram.
int ComputeThreshold(std::span<const uint8_t> grey, int rows, int cols);

// The same from the histogram of a page's grey levels.
int ComputeThresholdFromHistogram(std::span<const uint64_t, 256> histogram);

// The histogram of grey levels over any number of runs of pixels.  Four
// interleaved tables keep runs of equal levels from stalling on one counter.
class CLevelCounter {
 public:
  void Add(std::span<const uint8_t> levels) {
    const uint8_t* p = levels.data();
    const size_t n = levels.size();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      ++m_part[0][p[i]];
      ++m_part[1][p[i + 1]];
      ++m_part[2][p[i + 2]];
      ++m_part[3][p[i + 3]];
    }
    for (; i < n; ++i) ++m_part[0][p[i]];
  }

  // One pixel into table `table` (0 to 3), for loops that spread their
  // pixels over the tables themselves.
  void Add(uint8_t level, size_t table) { ++m_part[table][level]; }

  std::array<uint64_t, 256> Histogram() const {
    std::array<uint64_t, 256> histogram{};
    for (size_t v = 0; v < 256; ++v) {
      histogram[v] = m_part[0][v] + m_part[1][v] + m_part[2][v] + m_part[3][v];
    }
    return histogram;
  }

 private:
  std::array<std::array<uint64_t, 256>, 4> m_part{};
};

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_THRESHOLD_H
