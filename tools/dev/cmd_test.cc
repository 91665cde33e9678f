// cmd_test.cc - `lumiro-dev test`: how a weights file does on a generated
// sample set: mean squared error, accuracy per class, frequent confusions.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/dev/dev_commands.h"
#include "tools/dev/training_setup.h"
#include "tools/training/trainer.h"

namespace lumiro::cli {
namespace {

constexpr const char* kDescription =
    "Renders a sample set as `lumiro-dev train` does (by default 120 pages of the\n"
    "training texts with another seed) and reports the network's mean squared\n"
    "error, its accuracy per class and its most frequent confusions.\n"
    "\n"
    "Example: lumiro-dev test weights.nn --fonts liberation --sizes 10,12\n";

struct TestSettings {
  // The default seed 4242 is neither the 1 that train uses for its own pages nor the 1000004 it
  // derives for held-out ones, so default test pages come from a seed of their own.
  SampleSetup setup = DefaultSampleSetup("train", 120, 4242);
  std::string weights;
  int confusions = 25;
  std::string iStem = "i";
};

int Test(TestSettings& s);

}  // namespace

CommandRun AddTestCommand(CLI::App& lumiro) {
  // The options below bind to fields of this object and are filled in only when the command line
  // is parsed, after this function has returned. The copy of the pointer in the returned function
  // keeps the object alive until then.
  auto s = std::make_shared<TestSettings>();
  CLI::App* c = lumiro.add_subcommand("test", "measure a weights file on rendered samples");
  c->footer(kDescription);
  c->add_option("WEIGHTS", s->weights, "the weights file to measure")->required();
  c->add_option("--confusions", s->confusions, "how many confusions to list")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  c->add_option("--i-stem", s->iStem, "what the stem of an i is counted as: i or l")
      ->check(IStem())
      ->capture_default_str();
  AddSampleOptions(*c, s->setup);
  return [s] { return Test(*s); };
}

namespace {

int Test(TestSettings& s) {
  SampleSetup& setup = s.setup;
  // The IStem() check admits only "i" or "l" and the default is "i", so there is a first character
  // to take. It must be set before GenerateSamples, which gets the policy as part of setup.sample.
  setup.sample.policy.iStem = s.iStem[0];
  const std::string& weights = s.weights;
  const int confusions = s.confusions;
  if (setup.sample.fontPaths.empty()) {
    std::fprintf(stderr, "lumiro-dev test: no font found\n");
    return kExitUsage;
  }
  // The three layer sizes are worked out as in Train, so that the weights saved there fit this
  // network; a change to one has to be made in both.
  CNeuralNet net(training::kFeatureCount,
                 HiddenCountFor(training::kFeatureCount, training::kClasses), training::kClasses);
  std::string error;
  // Loading comes before the rendering, so that an unreadable weights file is reported at once and
  // not after all the pages are done.
  if (net.LoadWeights(weights, &error) != 0) {
    std::fprintf(stderr, "lumiro-dev test: %s: %s\n", weights.c_str(), error.c_str());
    return kExitUsage;
  }
  std::vector<std::string> lines;
  if (!LoadCorpus(setup, lines, error)) {
    std::fprintf(stderr, "lumiro-dev test: %s\n", error.c_str());
    return kExitUsage;
  }
  std::vector<training::Sample> samples;
  training::SampleStats stats;
  if (!training::GenerateSamples(lines, setup.sample, samples, stats, error)) {
    std::fprintf(stderr, "lumiro-dev test: %s\n", error.c_str());
    return kExitFailed;
  }
  PrintSampleStats(stats, samples.size());
  const training::TestReport r = training::TestNetwork(net, samples);
  // With no samples the accuracy is printed as 0 instead of dividing by zero. The factor 100.0
  // makes the division floating-point: 950 right of 1000 prints 95.00%.
  std::printf("MSE %.5f, accuracy %.2f%% (%d of %d), %d winners below 0.065\n\n", r.mse,
              r.samples > 0 ? 100.0 * r.correct / r.samples : 0.0, r.correct, r.samples,
              r.lowConfidence);
  std::printf("class  samples  accuracy\n");
  for (int j = 0; j < training::kClasses; ++j) {
    const training::ClassScore& c = r.perClass[static_cast<size_t>(j)];
    // Classes absent from the sample set are left out, which also keeps the division below from
    // having a zero divisor.
    if (c.samples == 0) continue;
    // A class number is an offset from the character '0': class 0 prints as 0, class 17 as A and
    // class 49 as a.
    std::printf("  %c    %7d  %7.2f%%\n", '0' + j, c.samples, 100.0 * c.correct / c.samples);
  }
  std::vector<std::tuple<int, int, int>> pairs;  // count, truth, predicted
  for (int t = 0; t < training::kClasses; ++t) {
    for (int p = 0; p < training::kClasses; ++p) {
      const int n = r.confusion[static_cast<size_t>(t)][static_cast<size_t>(p)];
      // Where truth and prediction agree the cell counts correct readings, so the diagonal is not
      // a confusion.
      if (t != p && n > 0) pairs.emplace_back(n, t, p);
    }
  }
  // Highest count first; equal counts fall back to tuple order, lowest truth and then lowest
  // prediction. (7, 49, 51) thus precedes (7, 49, 60), and (9, 60, 49) precedes both. As each pair
  // of classes occurs once, no two entries tie completely and the listing does not depend on how
  // std::sort treats equals.
  std::sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
    return std::get<0>(x) != std::get<0>(y) ? std::get<0>(x) > std::get<0>(y) : x < y;
  });
  std::printf("\nmost frequent confusions (truth -> read as: count)\n");
  // A limit of 0 prints the heading alone, and a limit above the number of pairs lists them all.
  for (size_t k = 0; k < pairs.size() && static_cast<int>(k) < confusions; ++k) {
    const auto [n, t, p] = pairs[k];
    std::printf("  %c -> %c: %d\n", '0' + t, '0' + p, n);
  }
  return kExitOk;
}

}  // namespace
}  // namespace lumiro::cli
