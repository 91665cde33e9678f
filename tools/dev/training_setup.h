// training_setup.h - the options that `lumiro-dev train`, `lumiro-dev test`,
// `lumiro-dev render` and `lumiro-dev eval` share: fonts, sizes, texts and the
// make-up of generated sample sets.
#ifndef LUMIRO_TOOLS_DEV_TRAINING_SETUP_H
#define LUMIRO_TOOLS_DEV_TRAINING_SETUP_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/training/sample_set.h"
#include "tools/training/training_corpus.h"

namespace lumiro::cli {

// The fonts Lumiro trains on by default: Liberation Serif, TeX Gyre Termes
// and FreeSerif (regular), as Debian installs them.
std::vector<std::string> DefaultFontPaths();
// The faces adaptive reading's network trains on by default: TeX Gyre
// Termes, FreeSerif, Nimbus Roman and STIX, regular (twice), bold, italic
// and bold italic, then seven files of other serif designs (TeX Gyre Schola,
// Pagella and Bonum, DejaVu Serif).  Liberation Serif stays out, so that its figures measure a face
// the network has never seen.
std::vector<std::string> AdaptiveFontPaths();
// A font given on the command line: a file path, or one of the names
// "liberation", "termes", "freeserif".  Empty when it is neither.
std::string ResolveFont(const std::string& name);
// data/texts/<kind> of the source tree ("train" or "eval").
std::string DefaultTextDir(const std::string& kind);

struct SampleSetup {
  training::SampleOptions sample;
  std::string textDir;
};

// Declares the sample-set options on `command`, bound to `setup` (which must
// outlive the parse):
//   --fonts LIST  --sizes LIST  --pages N  --seed S  --threads N
//   --degraded F  --bw F  --kerning F  --texts DIR
// A value out of range, or a font that is neither a file nor a known name,
// is a usage error of the parse.
void AddSampleOptions(CLI::App& command, SampleSetup& setup);

// A font list's transform: each name becomes its file (ResolveFont), or the
// parse fails with "no font file NAME".
CLI::Validator FontFile();
// What the stem of an i is, for --i-stem: "i" or "l".
CLI::Validator IStem();

// Defaults: the three fonts, sizes 9 to 16 points in half points, the
// texts of data/texts/<textKind>, up to two threads.
SampleSetup DefaultSampleSetup(const std::string& textKind, int pages, uint64_t seed);
// One paragraph about a generation: pages, components by kind, samples.
void PrintSampleStats(const training::SampleStats& stats, size_t samples);

// Reads the texts and builds the corpus lines.
bool LoadCorpus(const SampleSetup& setup, std::vector<std::string>& lines, std::string& error);

}  // namespace lumiro::cli

#endif  // LUMIRO_TOOLS_DEV_TRAINING_SETUP_H
