// What one training run is made of, to size the default sample set and
// epochs within the 60-minute budget of `lumiro-dev train`:
//  - one training page: rendering 12 lines at 12 pt, import, separation,
//    labelling and the features of every component (items = samples);
//  - one training epoch of the recognition network (336, 205, 75) over 4000
//    samples (items = samples).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "nn/neural_net.h"
#include "tools/training/page_renderer.h"
#include "tools/training/sample_set.h"

namespace {

using namespace lumiro::training;

const char* kFont = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

void BM_TrainingPage(benchmark::State& state) {
  if (!std::filesystem::exists(kFont)) {
    state.SkipWithError("Liberation Serif is not installed");
    return;
  }
  SampleOptions o;
  o.fontPaths = {kFont};
  o.sizes = {12.0};
  o.pages = 1;
  o.threads = 1;
  const std::vector<std::string> lines = {
      "The harbour town woke slowly on the first cold morning of",
      "October. Fishing boats rocked against the quay, their ropes",
      "creaking, while gulls circled above the market hall and argued",
      "over scraps. Marta unlocked the bakery at half past five, as",
      "she had done for nineteen years, and lit the ovens before she",
      "even took off her coat. By six the smell of bread drifted down"};
  int64_t samples = 0;
  for (auto _ : state) {
    std::vector<Sample> out;
    SampleStats stats;
    std::string error;
    if (!GenerateSamples(lines, o, out, stats, error)) state.SkipWithError(error.c_str());
    samples += static_cast<int64_t>(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_TrainingPage)->Unit(benchmark::kMillisecond);

void BM_TrainingEpoch(benchmark::State& state) {
  constexpr int kSamples = 4000;
  lumiro::CNeuralNet net(kFeatureCount, lumiro::HiddenCountFor(kFeatureCount, kClasses), kClasses);
  net.RandomizeWeights();
  for (double& w : net.WeightsInputHidden()) w *= 0.1;
  for (double& w : net.WeightsHiddenOutput()) w *= 0.1;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> values(static_cast<size_t>(kSamples) * kSampleLength, 0.0);
  std::vector<const double*> rows;
  for (int s = 0; s < kSamples; ++s) {
    double* row = values.data() + static_cast<size_t>(s) * kSampleLength;
    for (int i = 0; i < kFeatureCount; ++i) row[i] = unit(rng);
    row[kFeatureCount + s % kClasses] = 1.0;
    rows.push_back(row);
  }
  for (auto _ : state) net.Train(rows, 1);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSamples);
}
BENCHMARK(BM_TrainingEpoch)->Unit(benchmark::kMillisecond);

}  // namespace
