// adaptive_samples.h - training samples and training for adaptive reading's
// own network (engine/adaptive/adaptive_classes.h).
//
// Pages are rendered as scans of many kinds look (black and white split at
// a jittered level, the jagged edges of 200 dpi, strokes thickened and
// thinned as by a photocopier, blur, speckle, a little rotation, grey and
// unevenly shaded paper),
// at 8 to 18 points and 200 to 400 dpi, in every face and style given; on
// about a fifth of the pages some words or lines are set in small capitals,
// which train the classes of their capitals.
// Each page goes through the import a scanned page takes (the grey page
// enlarged to multiples of 16, its threshold, the page of 0 and 255) and
// through adaptive reading's own layout: the samples are the glyph units it
// shows the network (AdaptiveGlyphUnits), with the very inputs recognition
// computes.
//
// Labels: the renderer's owner map says whose ink each pixel is.  A unit
// trains the class of glyph g when at least 90% of its ink is g's and it
// holds at least 85% of g's ink (counted over the single units); a half of a double quote (a stroke of " “ ”)
// trains the single quote of its kind (' ‘ ’), which the reading joins in
// pairs again.  Ink of touching glyphs (two or more holding a fifth of the
// unit each) and a piece holding less than 60% of its glyph train the "not
// one character" output; noise and units between these train nothing, and
// so do small capitals shaped as their small letters (C O S U V W X Z: see
// kSmallCapitalLookAlikes), which the word rules read as capitals, and the
// small capital I, a stem at the x-height as the pieces of a broken m are.
#ifndef LUMIRO_TOOLS_TRAINING_ADAPTIVE_SAMPLES_H
#define LUMIRO_TOOLS_TRAINING_ADAPTIVE_SAMPLES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/adaptive/adaptive_classes.h"
#include "engine/adaptive/adaptive_read.h"
#include "nn/neural_net.h"
#include "tools/training/page_renderer.h"

namespace lumiro::training {

struct AdaptiveSampleOptions {
  std::vector<std::string> fontPaths;  // page p is set in font p mod count
  double minSize = 8.0, maxSize = 18.0;  // points, in half points
  std::vector<int> dpis{200, 240, 300, 300, 300, 400};
  int pages = 0;
  int linesPerPage = 10;
  double smallCapitalPages = 0.22;  // the share of pages with words in small capitals
  uint64_t seed = 1;
  int threads = 1;
};

// Samples of many pages: the inputs (kAdaptiveInputs floats each) and the
// class of each, in page order.
struct AdaptiveSamples {
  std::vector<float> inputs;
  std::vector<int16_t> classes;
  std::vector<uint8_t> fonts;
  int64_t units = 0;          // glyph units seen
  int64_t unlabelled = 0;     // touching, broken or noise: no sample
  int pages = 0, skippedPages = 0;
  size_t Count() const { return classes.size(); }
  const float* Row(size_t i) const { return inputs.data() + i * kAdaptiveInputs; }
};

// The page plan of page p: its layout and degradation.
struct AdaptivePagePlan {
  int font = 0;
  PageLayout layout;
  Degradation degradation;
  uint64_t seed = 0;
  std::vector<std::string> lines;
  bool smallCapitals = false;  // some of the lines hold small capitals
};
AdaptivePagePlan PlanAdaptivePage(const std::vector<std::string>& lines,
                                  const AdaptiveSampleOptions& options, int p);

// Sets words of the lines in small capitals (SmallCapital) as documents
// set names and headings: for each line, with odds drawn from `rng`, the
// whole line (15%), a run of one to four words (45%) or nothing; the words
// of a line all small or each with its first letter a full-size capital
// (40%).  Words holding code points above 127 other than quotes and dashes
// stay as they are.
void SetSomeSmallCapitals(std::vector<std::string>& lines, CSplitMix& rng);

// Labels the units of one rendered page: for each unit, its class (or
// RejectOutput()) or -1.
// `turned` pages (the layout straightened them) cannot be labelled: all -1.
std::vector<int> LabelUnits(const RenderedPage& page, const GlyphUnits& units);

// Renders and labels options.pages pages; page p depends only on the
// options, the seed and p, and samples come in page order whatever the
// thread count.  False with a message when a font cannot be opened.
bool GenerateAdaptiveSamples(const std::vector<std::string>& lines,
                             const AdaptiveSampleOptions& options, AdaptiveSamples& out,
                             std::string& error, const std::function<void(int)>& progress = {});

struct AdaptiveQuota {
  int perClass = 3500;   // most samples of a small letter; other classes 2/3 of it,
                         // "not one character" three times it
  int minPerClass = 600; // rarer classes repeat their samples up to this
  uint64_t seed = 77;
};
// Indices of the samples chosen for training, in sample order.
std::vector<size_t> ChooseAdaptiveSamples(const AdaptiveSamples& samples,
                                          const AdaptiveQuota& quota);

struct AdaptiveTrainOptions {
  int hidden = 200;
  int epochs = 30;
  double rate = 0.1, finalRate = 0.005;
  double initScale = 0.1;
  // When not empty, a checkpoint: after every epoch the network, the epoch
  // and the state of the shuffle's generator replace this file whole.  A
  // training that finds the file, written by a training of the same
  // samples and options, goes on after its epoch and ends with the weights
  // a training without a break ends with.
  std::string checkpoint;
};
struct AdaptiveEpoch {
  int epoch = 0;
  double rate = 0.0, mse = 0.0;
  double heldOutAccuracy = -1.0;
};
// Trains a fresh network (kAdaptiveInputs, options.hidden, classes) on the
// chosen samples into `net`; deterministic and independent of threads.
// onEpoch is called after every epoch trained (not after those a
// checkpoint held).  False, with `error` naming the checkpoint file and the
// problem, when the checkpoint cannot be read or written, or was written by
// another training.
bool TrainAdaptive(const AdaptiveSamples& samples, const std::vector<size_t>& chosen,
                   const AdaptiveSamples& heldOut, const AdaptiveTrainOptions& options,
                   const std::function<void(const AdaptiveEpoch&)>& onEpoch, CNeuralNet& net,
                   std::string& error);

// The share of held-out samples the network classifies right.
double AdaptiveAccuracy(const CNeuralNet& net, const AdaptiveSamples& samples);

}  // namespace lumiro::training

#endif  // LUMIRO_TOOLS_TRAINING_ADAPTIVE_SAMPLES_H
