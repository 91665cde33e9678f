// trainer.cc - class quotas, the sample matrix, the training loop and the
// test measures.
#include "tools/training/trainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tools/training/page_renderer.h"

namespace lumiro::training {

double ClassShare(char c) {
  // o and l, with their look-alikes O, 0, I and 1, have twice the samples
  // of other classes of their kind: the network spends more of its
  // training on telling them apart, in unchanged proportions.
  if (c == 'o' || c == 'l') return 2.0;
  // The i class holds only stems, which look like a short l: at l : i = 4 : 1
  // a doubtful stem is read l, which a following full stop still turns into
  // "i", while a real l is seldom read i.
  if (c == 'i') return 0.5;
  if (c >= 'a' && c <= 'z') return 1.0;
  if (c == 'O') return 0.5;
  if (c == 'I') return 1.0;
  // Capitals that the stretch to 32 x 32 makes look like their small letter.
  if (c == 'C' || c == 'S' || c == 'V' || c == 'W' || c == 'X' || c == 'Z') return 0.25;
  if (c >= 'A' && c <= 'Z') return 0.5;
  // o : O : 0 = 4 : 1 : 2.  A capital O reaches the network's answer mostly at
  // the start of a word (the case rule lowers it after a small letter), a
  // zero in every place of a number.
  if (c == '0') return 1.0;
  if (c == '1') return 1.25;   // l : I : 1 = 2 : 1 : 1.25
  if (c >= '2' && c <= '9') return 0.625;
  if (c == ':' || c == ';' || c == '?') return 0.375;
  return 0.15;  // < = > @ [ \ ] ^ _ `: seldom printed
}

std::vector<size_t> SelectSamples(const std::vector<Sample>& pool, const QuotaOptions& options) {
  std::array<std::vector<size_t>, kClasses> byClass;
  for (size_t i = 0; i < pool.size(); ++i) {
    if (pool[i].cls >= 0 && pool[i].cls < kClasses)
      byClass[static_cast<size_t>(pool[i].cls)].push_back(i);
  }
  std::vector<size_t> chosen;
  CSplitMix rng(options.seed);
  for (int cls = 0; cls < kClasses; ++cls) {
    std::vector<size_t>& members = byClass[static_cast<size_t>(cls)];
    const size_t target = static_cast<size_t>(
        std::lround(std::max(options.maxPerClass, 0) * ClassShare(static_cast<char>('0' + cls))));
    const size_t quota = std::min(members.size(), target);
    // Partial Fisher-Yates: the first `quota` entries become a uniform draw.
    for (size_t i = 0; i < quota; ++i) {
      const size_t j = i + static_cast<size_t>(rng.Next() % (members.size() - i));
      std::swap(members[i], members[j]);
    }
    chosen.insert(chosen.end(), members.begin(), members.begin() + static_cast<ptrdiff_t>(quota));
    // A class with fewer samples than it should have repeats them, up to
    // the minimum.
    const size_t floor = std::min(target, static_cast<size_t>(std::max(options.minPerClass, 0)));
    for (size_t i = quota; !members.empty() && i < floor; ++i) {
      chosen.push_back(members[i % members.size()]);
    }
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

SampleMatrix BuildMatrix(const std::vector<Sample>& pool, std::span<const size_t> chosen) {
  SampleMatrix m;
  m.values.assign(chosen.size() * kSampleLength, 0.0);
  m.rows.resize(chosen.size());
  for (size_t r = 0; r < chosen.size(); ++r) {
    double* row = m.values.data() + r * kSampleLength;
    const Sample& s = pool[chosen[r]];
    std::copy(s.features.begin(), s.features.end(), row);
    row[kFeatureCount + s.cls] = 1.0;
    m.rows[r] = row;
  }
  return m;
}

int Predict(CNeuralNet& net, std::span<const double> features, double* confidence) {
  net.Forward(features);
  std::array<double, kClasses> out{};
  net.GetOutputs(out);
  int best = 0;
  double bestValue = 0.0;
  for (int j = 0; j < kClasses; ++j) {
    if (out[static_cast<size_t>(j)] > bestValue) {
      bestValue = out[static_cast<size_t>(j)];
      best = j;
    }
  }
  if (confidence != nullptr) *confidence = bestValue;
  return best;
}

namespace {

double Accuracy(CNeuralNet& net, const std::vector<Sample>& samples) {
  if (samples.empty()) return -1.0;
  int correct = 0;
  for (const Sample& s : samples) correct += Predict(net, s.features) == s.cls ? 1 : 0;
  return static_cast<double>(correct) / static_cast<double>(samples.size());
}

}  // namespace

void TrainNetwork(CNeuralNet& net, const SampleMatrix& training, const std::vector<Sample>& heldOut,
                  const TrainOptions& options,
                  const std::function<void(const EpochReport&)>& onEpoch) {
  net.RandomizeWeights();
  for (double& w : net.WeightsInputHidden()) w *= options.initScale;
  for (double& w : net.WeightsHiddenOutput()) w *= options.initScale;
  net.SetShuffle(1);
  net.SetVerbose(0);
  const auto start = std::chrono::steady_clock::now();
  for (int e = 0; e < options.epochs; ++e) {
    const double f = options.epochs > 1 ? static_cast<double>(e) / (options.epochs - 1) : 0.0;
    const double rate = options.rate + (options.finalRate - options.rate) * f;
    net.SetLearningRate(rate);
    EpochReport report;
    report.epoch = e + 1;
    report.rate = rate;
    net.Train(training.rows, 1, [&](int, double mse) { report.mse = mse; });
    report.heldOutAccuracy = Accuracy(net, heldOut);
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (onEpoch) onEpoch(report);
  }
}

TestReport TestNetwork(CNeuralNet& net, const std::vector<Sample>& samples) {
  TestReport r;
  r.confusion.assign(kClasses, std::array<int, kClasses>{});
  std::array<double, kClasses> out{};
  double sum = 0.0;
  for (const Sample& s : samples) {
    double confidence = 0.0;
    const int p = Predict(net, s.features, &confidence);
    net.GetOutputs(out);
    for (int o = 0; o < kClasses; ++o) {
      const double t = o == s.cls ? 1.0 : 0.0;
      sum += (t - out[static_cast<size_t>(o)]) * (t - out[static_cast<size_t>(o)]);
    }
    ++r.samples;
    ClassScore& cs = r.perClass[static_cast<size_t>(s.cls)];
    ++cs.samples;
    if (p == s.cls) {
      ++cs.correct;
      ++r.correct;
    }
    ++r.confusion[static_cast<size_t>(s.cls)][static_cast<size_t>(p)];
    if (confidence < 0.065) ++r.lowConfidence;
  }
  r.mse = r.samples > 0 ? sum / r.samples : 0.0;
  return r;
}

}  // namespace lumiro::training
