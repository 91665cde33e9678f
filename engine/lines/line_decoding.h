// line_decoding.h - a line's text from its network's per-frame scores.
//
// Best-path (greedy) CTC decoding: each frame's best class, runs of one
// class merged, blanks dropped.  Each character keeps the frames of its run
// (where it stands on the line) and its confidence (the softmax probability
// of its class at the run's best frame).
#ifndef LUMIRO_ENGINE_LINES_LINE_DECODING_H
#define LUMIRO_ENGINE_LINES_LINE_DECODING_H

#include <string>
#include <vector>

#include "nn/line_network.h"

namespace lumiro {

struct DecodedCharacter {
  int cls = 0;                         // the class (never the blank, 0)
  int firstFrame = 0, lastFrame = 0;   // its run of frames
  double confidence = 0.0;
};

struct DecodedLine {
  std::string text;  // UTF-8, the classes' texts in order
  std::vector<DecodedCharacter> characters;
};

// Decodes the scores with the network's classes (index 0 the blank).
// Frames of more or fewer outputs than classes decode as nothing.
DecodedLine BestPath(const LineScores& scores, const std::vector<std::string>& classes);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_LINES_LINE_DECODING_H
