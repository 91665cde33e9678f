// line_decoding.cc - best-path CTC decoding with each character's frames.
#include "engine/lines/line_decoding.h"

#include <algorithm>
#include <cmath>

namespace lumiro {

DecodedLine BestPath(const LineScores& scores, const std::vector<std::string>& classes) {
  DecodedLine line;
  if (scores.outputs != static_cast<int>(classes.size()) || scores.outputs == 0) return line;
  int last = 0;
  for (int t = 0; t < scores.frames; ++t) {
    const float* s = scores.Frame(t);
    const int best = static_cast<int>(std::max_element(s, s + scores.outputs) - s);
    // The softmax probability of the best class.
    double sum = 0.0;
    for (int k = 0; k < scores.outputs; ++k) sum += std::exp(static_cast<double>(s[k] - s[best]));
    const double p = 1.0 / sum;
    if (best != 0 && best == last) {
      DecodedCharacter& c = line.characters.back();
      c.lastFrame = t;
      c.confidence = std::max(c.confidence, p);
    } else if (best != 0) {
      line.characters.push_back({best, t, t, p});
      line.text += classes[static_cast<size_t>(best)];
    }
    last = best;
  }
  return line;
}

}  // namespace lumiro
