// trainer.h - from a pool of samples to trained weights, and the measures
// of a network on a sample set.
//
// Class weighting: class c keeps at most maxPerClass x ClassShare(c)
// samples, drawn evenly from the pool with a fixed seed; a class with fewer
// samples repeats them up to that number or minPerClass, whichever is less.
// The shares follow how often text holds the classes and, above all, settle
// the shapes that the 32 x 32 stretch makes alike: a small letter has four
// times the samples of its look-alike capital (c C, o O, s S, v V, w W, x X,
// z Z) and about three times those of 0, so where the shape leaves the
// choice open the network says the letter English text makes more likely;
// the case rule then lowers a capital after a small letter anyway.
//
// Training is CNeuralNet::Train, one epoch per call, with the learning rate
// falling linearly from `rate` to `finalRate`; the weights start from
// RandomizeWeights scaled by `initScale` (the unscaled draws in [-1, 1]
// saturate most hidden units on 336 inputs).
#ifndef LUMIRO_TOOLS_TRAINING_TRAINER_H
#define LUMIRO_TOOLS_TRAINING_TRAINER_H

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "nn/neural_net.h"
#include "tools/training/sample_set.h"

namespace lumiro::training {

// The share of maxPerClass that class `c` (its character) may have: 1 for
// small letters, 1/4 for the capitals C O S V W X Z, 1/2 for other
// capitals, 0.375 for 0, 0.625 for the other digits, 0.375 for : ; ?, and
// 0.15 for the seldom printed < = > @ [ \ ] ^ _ `.
double ClassShare(char c);

struct QuotaOptions {
  int maxPerClass = 5000;
  int minPerClass = 1500;
  uint64_t seed = 77;
};

// Indices of the pool samples chosen for training, in pool order; a class
// with fewer than `minPerClass` samples has its samples repeated up to it.
std::vector<size_t> SelectSamples(const std::vector<Sample>& pool, const QuotaOptions& options);

// The network's input and target rows: the sample's features, then 1.0 for
// its class and 0.0 for every other.
struct SampleMatrix {
  std::vector<double> values;  // rows of kSampleLength
  std::vector<const double*> rows;
};
SampleMatrix BuildMatrix(const std::vector<Sample>& pool, std::span<const size_t> chosen);

struct TrainOptions {
  int epochs = 100;
  double rate = 0.2;
  double finalRate = 0.02;
  double initScale = 0.1;
};

struct EpochReport {
  int epoch = 0;
  double rate = 0.0;
  double mse = 0.0;
  double heldOutAccuracy = -1.0;  // -1 when there is no held-out set
  double seconds = 0.0;           // since training started
};

// Randomises and trains `net` (336, 205, 75).  After every epoch measures
// the held-out accuracy (when `heldOut` is not empty) and calls `onEpoch`.
void TrainNetwork(CNeuralNet& net, const SampleMatrix& training, const std::vector<Sample>& heldOut,
                  const TrainOptions& options,
                  const std::function<void(const EpochReport&)>& onEpoch);

// The winning class of the network's outputs for some features (the lowest
// class on ties, as recognition classifies), and its output.
int Predict(CNeuralNet& net, std::span<const double> features, double* confidence = nullptr);

struct ClassScore {
  int samples = 0;
  int correct = 0;
};
struct TestReport {
  double mse = 0.0;
  int samples = 0;
  int correct = 0;
  std::array<ClassScore, kClasses> perClass{};
  std::vector<std::array<int, kClasses>> confusion;  // [truth][predicted]
  int lowConfidence = 0;  // winners below 0.065, where the rules may replace them
};
TestReport TestNetwork(CNeuralNet& net, const std::vector<Sample>& samples);

}  // namespace lumiro::training

#endif  // LUMIRO_TOOLS_TRAINING_TRAINER_H
