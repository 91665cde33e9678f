// line_decoding.h - a line's text from its network's per-frame scores.
//
// Best path (greedy) CTC decoding: each frame's best class, runs of one
// class merged, blanks dropped.
//
// Beam search with the lexicon (engine/adaptive/lexicon.h), as tesseract
// uses its dictionary: CTC prefix beam search over the frames' likely
// classes, where a finished word (ended by a space or the line's end) of
// two letters or more that the lexicon does not hold costs `outOfLexicon`
// (the log of a probability), so that a word is read out of the lexicon
// only when the image says so clearly enough.  A word's core is checked:
// the letters (an apostrophe between two of them allowed) between the
// quotes, brackets and punctuation at its ends, split at hyphens; a core
// with a figure or another sign is left alone.
//
// Each character of a decoded line keeps its frames (for a beam search's
// text, those of the text's most likely CTC alignment) and its confidence:
// the softmax probability of its class at its best frame, with the best
// other class there (never the blank) as its runner-up.
#ifndef LUMIRO_ENGINE_LINES_LINE_DECODING_H
#define LUMIRO_ENGINE_LINES_LINE_DECODING_H

#include <string>
#include <vector>

#include "nn/line_network.h"

namespace lumiro {

struct DecodedCharacter {
  int cls = 0;                         // the class (never the blank, 0)
  int firstFrame = 0, lastFrame = 0;   // its run of frames
  double confidence = 0.0;             // its class's probability at its best frame
  int runnerUp = 0;                    // the best other class there (0: none)
  double runnerUpConfidence = 0.0;     // and its probability
};

struct DecodedLine {
  std::string text;  // UTF-8, the classes' texts in order
  std::vector<DecodedCharacter> characters;
};

// Decodes the scores with the network's classes (index 0 the blank).
// Frames of more or fewer outputs than classes decode as nothing.
DecodedLine BestPath(const LineScores& scores, const std::vector<std::string>& classes);

// The class sequence `labels` (no blanks) placed on the frames by its most
// likely CTC alignment, each character with its frames and confidence.
// Nothing when the labels cannot be aligned (more frames needed than there
// are, or a class out of range).
DecodedLine Align(const LineScores& scores, const std::vector<std::string>& classes,
                  const std::vector<int>& labels);

struct BeamOptions {
  int width = 16;              // prefixes kept after each frame
  double outOfLexicon = -2.0;  // log-probability a finished word out of the lexicon costs
  double classFloor = -5.0;    // a frame's classes this far (log) below its best are not tried
};

// The most likely text under the lexicon's costs (see above), aligned.
DecodedLine BeamSearch(const LineScores& scores, const std::vector<std::string>& classes,
                       const BeamOptions& options = {});

// Whether the lexicon would charge the finished word `word` (UTF-8, no
// spaces): some core of two letters or more that it does not hold.
bool OutOfLexicon(const std::string& word);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_LINES_LINE_DECODING_H
