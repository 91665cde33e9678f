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
//
// The adaptive corpus is UTF-8 and serves a network whose classes are every
// character the renderer draws (printable ASCII and kExtraCharacters): the
// same prose and drills, about half of the prose lines that hold quotes set
// with curly quotes and apostrophes, and drills of quotations, dashes,
// legal, technical and money signs, and French, German and Spanish words
// with accented letters.
#ifndef LUMIRO_TOOLS_TRAINING_TRAINING_CORPUS_H
#define LUMIRO_TOOLS_TRAINING_TRAINING_CORPUS_H

#include <cstdint>
#include <string>
#include <string_view>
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
  // Drills of the adaptive corpus only:
  int quoteLines = 300;      // quoted speech, quoted words, apostrophes (straight or curly)
  int dashLines = 250;       // en dashes in ranges, em dashes around asides, compounds
  int technicalLines = 900;  // legal, technical and money signs and the other ASCII symbols
  int accentLines = 800;     // French, German and Spanish words with accented letters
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

// The adaptive corpus (UTF-8 lines): BuildCorpus's prose, about half of its
// lines with quotes or apostrophes turned curly, BuildCorpus's drills, then
// the adaptive drills.  Every character the renderer draws occurs a few
// hundred times or more with the default options.
std::vector<std::string> BuildAdaptiveCorpus(const std::vector<std::string>& texts,
                                             const CorpusOptions& options);

// Straight quotes and apostrophes turned typographic: " and ' open (“ ‘)
// at the start of the text or after a space or an opening bracket, close
// (” ’) elsewhere, so that don't becomes don’t.
std::string CurlQuotes(std::string_view text);

}  // namespace lumiro::training

#endif  // LUMIRO_TOOLS_TRAINING_TRAINING_CORPUS_H
