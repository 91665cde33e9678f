// training_setup.h - the options that `lumiro train`, `lumiro test`,
// `lumiro render` and `lumiro eval` share: fonts, sizes, texts and the
// make-up of generated sample sets.
#ifndef LUMIRO_CLI_TRAINING_SETUP_H
#define LUMIRO_CLI_TRAINING_SETUP_H

#include <span>
#include <string>
#include <vector>

#include "tools/training/sample_set.h"
#include "tools/training/training_corpus.h"

namespace lumiro::cli {

// The fonts Lumiro trains on by default: Liberation Serif, TeX Gyre Termes
// and FreeSerif (regular), as Debian installs them.
std::vector<std::string> DefaultFontPaths();
// A font given on the command line: a file path, or one of the names
// "liberation", "termes", "freeserif".  Empty when it is neither.
std::string ResolveFont(const std::string& name);
// data/texts/<kind> of the source tree ("train" or "eval").
std::string DefaultTextDir(const std::string& kind);

// Parses a comma-separated list of numbers; false on anything else.
bool ParseNumberList(const std::string& text, std::vector<double>& values);
bool ParseNumber(const std::string& text, double& value);
bool ParseCount(const std::string& text, int& value);

// Sample-set options with their values taken from args[i] (and args[i + 1]):
//   --fonts LIST  --sizes LIST  --pages N  --seed S  --threads N
//   --degraded F  --bw F  --kerning F  --texts DIR
// Returns 1 when args[i] was such an option (i then points at its value),
// 0 when it is not one, -1 with `problem` set when its value is missing or
// wrong.
struct SampleSetup {
  training::SampleOptions sample;
  std::string textDir;
};
int ParseSampleOption(std::span<char*> args, size_t& i, SampleSetup& setup, std::string& problem);
// The usage lines of those options.
extern const char* const kSampleOptionsHelp;

// Defaults: the three fonts, sizes 9 to 16 points in half points, the
// texts of data/texts/<textKind>, up to two threads.
SampleSetup DefaultSampleSetup(const std::string& textKind, int pages, uint64_t seed);
// One paragraph about a generation: pages, components by kind, samples.
void PrintSampleStats(const training::SampleStats& stats, size_t samples);

// Reads the texts and builds the corpus lines.
bool LoadCorpus(const SampleSetup& setup, std::vector<std::string>& lines, std::string& error);

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_TRAINING_SETUP_H
