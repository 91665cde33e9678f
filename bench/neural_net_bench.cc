// The recognition network (336 inputs, 205 hidden units, 75 outputs): one
// forward pass, one online training step, training throughput in samples per
// second, and saving and loading its weights file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "nn/neural_net.h"
#include "nn/random.h"

namespace {

// Times the network's evaluation, training and weights file on synthetic data. Networks start from
// a reset generator and samples from fixed seeds, so repeated runs do the same work. A sample is
// one row of inputs followed by its target: the single-step benchmarks pass the parts they need as
// spans, while Train gets pointers to whole rows.
constexpr int kInputs = 336, kHidden = 205, kOutputs = 75;

lumiro::CNeuralNet MakeNet() {
  // The generator is shared, so without the reset the starting weights would depend on what had
  // drawn from it before.
  lumiro::NetRandom().Reset();
  lumiro::CNeuralNet net(kInputs, kHidden, kOutputs);
  net.RandomizeWeights();
  return net;
}

// Feature-like inputs in [0, 1] followed by a one-hot target.
std::vector<std::vector<double>> MakeSamples(int count) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::vector<double>> samples(count, std::vector<double>(kInputs + kOutputs, 0.0));
  for (int s = 0; s < count; ++s) {
    for (int i = 0; i < kInputs; ++i) samples[s][i] = unit(rng);
    // Targets cycle through the outputs: sample 80 sets output 80 % 75 = 5, at index 336 + 5 =
    // 341. The rest of the target keeps its initial zeros.
    samples[s][kInputs + s % kOutputs] = 1.0;
  }
  return samples;
}

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("lumiro_bench_") + std::to_string(getpid()) + "_" + name))
      .string();
}

void BM_Forward(benchmark::State& state) {
  lumiro::CNeuralNet net = MakeNet();
  const auto samples = MakeSamples(16);
  std::vector<double> outputs(kOutputs);
  size_t k = 0;
  for (auto _ : state) {
    // The 16 rows are used in turn, and the span stops after the 336 inputs so that the target
    // stays out.
    net.Forward(std::span<const double>(samples[k++ % samples.size()].data(), kInputs));
    net.GetOutputs(outputs);
    benchmark::DoNotOptimize(outputs.data());
  }
}
BENCHMARK(BM_Forward)->Unit(benchmark::kMicrosecond);

// Adaptive reading's network (342 inputs, 200 hidden units, 118 outputs) as
// reading evaluates it: a batch of eight characters, time per character
// (target <= 10 us).
void BM_AdaptiveForwardPerCharacter(benchmark::State& state) {
  constexpr int kIn = 342, kHid = 200, kOut = 118, kBatch = 8;
  lumiro::NetRandom().Reset();
  lumiro::CNeuralNet net(kIn, kHid, kOut);
  net.RandomizeWeights();
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> inputs(kIn * kBatch), outputs(kOut * kBatch);
  for (double& v : inputs) v = unit(rng);
  // Kept outside the loop so that successive batches share one workspace.
  lumiro::CNeuralNet::Workspace work;
  for (auto _ : state) {
    net.EvaluateBatch(inputs, kBatch, work, outputs);
    benchmark::DoNotOptimize(outputs.data());
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  // The rate is characters per second and kInvert turns it into seconds per character, so a batch
  // taking 80 us gives 80 / 8 = 10 us.
  state.counters["us_per_char"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kBatch),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_AdaptiveForwardPerCharacter)->Unit(benchmark::kMicrosecond);

void BM_ForwardBackPropagate(benchmark::State& state) {
  lumiro::CNeuralNet net = MakeNet();
  const auto samples = MakeSamples(16);
  size_t k = 0;
  for (auto _ : state) {
    const auto& s = samples[k++ % samples.size()];
    net.Forward(std::span<const double>(s.data(), kInputs));
    // Only the target is passed, so this step relies on what Forward has just left in the network
    // for the same sample. The changed weights carry over into the next iteration.
    net.BackPropagate(std::span<const double>(s.data() + kInputs, kOutputs));
  }
  benchmark::DoNotOptimize(net.OutputBias().data());
}
BENCHMARK(BM_ForwardBackPropagate)->Unit(benchmark::kMicrosecond);

// One epoch over 2000 samples per iteration; items per second = samples/s.
void BM_TrainEpoch(benchmark::State& state) {
  lumiro::CNeuralNet net = MakeNet();
  const auto data = MakeSamples(2000);
  // These point into the rows of data, which must stay alive and unresized while Train reads them.
  std::vector<const double*> samples;
  for (const auto& s : data) samples.push_back(s.data());
  for (auto _ : state) net.Train(samples, 1);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(samples.size()));
}
BENCHMARK(BM_TrainEpoch)->Unit(benchmark::kMillisecond);

void BM_SaveWeights(benchmark::State& state) {
  const lumiro::CNeuralNet net = MakeNet();
  const std::string path = TempPath("save.nn");
  for (auto _ : state) {
    if (net.SaveWeights(path) != 0) state.SkipWithError("save failed");
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveWeights)->Unit(benchmark::kMillisecond);

void BM_LoadWeights(benchmark::State& state) {
  const std::string path = TempPath("load.nn");
  // A temporary network writes the file once, outside the timing, with the same three sizes as the
  // network that loads it.
  if (MakeNet().SaveWeights(path) != 0) state.SkipWithError("save failed");
  lumiro::CNeuralNet net(kInputs, kHidden, kOutputs);
  for (auto _ : state) {
    if (net.LoadWeights(path) != 0) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadWeights)->Unit(benchmark::kMillisecond);

}  // namespace
