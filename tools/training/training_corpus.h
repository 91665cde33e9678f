// training_corpus.h - the lines of text that training pages are set from.
//
// The corpus is the prose of a directory of .txt files (read in name order,
// re-filled into lines of about 60 characters) followed by generated drill
// lines that give the rarer classes enough samples: words of the prose in
// Title Case and in CAPITALS, numbers in the forms prose uses (years,
// amounts, times, codes), questions, the symbols of the class table, and
// groups of letters drawn evenly from the alphabet for the rare letters.
// Drills are drawn from the prose's own vocabulary with a fixed seed, so the
// corpus is a pure function of the files and the seed.
#ifndef LUMIRO_TOOLS_TRAINING_TRAINING_CORPUS_H
#define LUMIRO_TOOLS_TRAINING_TRAINING_CORPUS_H

#include <cstdint>
#include <string>
#include <vector>

namespace lumiro::training {

struct CorpusOptions {
  int lineLength = 60;     // prose is re-filled to lines of at most this many characters
  int proseRepeats = 2;    // the prose lines appear this many times
  int titleLines = 300;    // Title Case drill lines
  int capitalLines = 200;  // CAPITALS drill lines
  int numberLines = 300;   // number drill lines
  int symbolLines = 150;   // question and symbol drill lines
  int rareLines = 250;     // letter groups with every letter equally likely
  uint64_t seed = 20261215;
};

// Reads every .txt file of `directory`; false with a message when the
// directory holds none or a file cannot be read.
bool ReadTextDirectory(const std::string& directory, std::vector<std::string>& texts,
                       std::string& error);

// Re-fills texts into lines of at most `lineLength` characters (longer words
// stand alone); paragraphs do not matter here.
std::vector<std::string> FillLines(const std::vector<std::string>& texts, int lineLength);

// The whole corpus: the filled prose lines, repeated, then the drills.
std::vector<std::string> BuildCorpus(const std::vector<std::string>& texts,
                                     const CorpusOptions& options);

}  // namespace lumiro::training

#endif  // LUMIRO_TOOLS_TRAINING_TRAINING_CORPUS_H
