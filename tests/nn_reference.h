// nn_reference.h - the perceptron's arithmetic as plain nested loops, one
// statement per step, for the tests to compare the vectorised code against
// bit for bit; and helpers to fill networks and to capture diagnostics.
#ifndef LUMIRO_TESTS_NN_REFERENCE_H
#define LUMIRO_TESTS_NN_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nn/dense_kernels.h"
#include "nn/neural_net.h"
#include "platform/platform.h"

namespace lumiro::test {

// A network as separate matrices [sender][receiver] with literal loops.
struct RefNet {
  int ni, nh, no;
  std::vector<std::vector<double>> wih, who;  // [i][h], [h][o]
  std::vector<double> hb, ob;
  std::vector<double> in, hnet, hout, onet, oout, hdelta, odelta;
  double eta = 0.1, scale = 1.0, offset = 0.0;

  explicit RefNet(const CNeuralNet& net)
      : ni(net.NumInputs()),
        nh(net.NumHidden()),
        no(net.NumOutputs()),
        wih(ni, std::vector<double>(nh)),
        who(nh, std::vector<double>(no)),
        hb(net.HiddenBias().begin(), net.HiddenBias().end()),
        ob(net.OutputBias().begin(), net.OutputBias().end()),
        in(ni),
        hnet(nh),
        hout(nh),
        onet(no),
        oout(no),
        hdelta(nh),
        odelta(no),
        eta(net.GetLearningRate()),
        scale(net.ActivationScale()),
        offset(net.ActivationOffset()) {
    for (int i = 0; i < ni; ++i)
      for (int h = 0; h < nh; ++h) wih[i][h] = net.WeightsInputHidden()[i * nh + h];
    for (int h = 0; h < nh; ++h)
      for (int o = 0; o < no; ++o) who[h][o] = net.WeightsHiddenOutput()[h * no + o];
  }

  double F(double x) const { return scale / (1 + std::exp(-x)) + offset; }
  double DF(double x) const {
    const double y = F(x);
    const double s = (y - offset) / scale;
    return scale * s * (1 - s);
  }

  void Forward(const double* x) {
    for (int i = 0; i < ni; ++i) in[i] = x[i];
    for (int h = 0; h < nh; ++h) {
      double sum = 0.0;
      for (int i = 0; i < ni; ++i) sum += in[i] * wih[i][h];
      sum += hb[h];
      hnet[h] = sum;
      hout[h] = F(sum);
    }
    for (int o = 0; o < no; ++o) {
      double sum = 0.0;
      for (int h = 0; h < nh; ++h) sum += hout[h] * who[h][o];
      sum += ob[o];
      onet[o] = sum;
      oout[o] = F(sum);
    }
  }

  void BackPropagate(const double* t) {
    for (int o = 0; o < no; ++o) odelta[o] = (t[o] - oout[o]) * DF(onet[o]);
    for (int h = 0; h < nh; ++h) {
      double s = 0.0;
      for (int o = 0; o < no; ++o) s += odelta[o] * who[h][o];
      hdelta[h] = s * DF(hnet[h]);
    }
    for (int i = 0; i < ni; ++i)
      for (int h = 0; h < nh; ++h) wih[i][h] += eta * in[i] * hdelta[h];
    for (int h = 0; h < nh; ++h)
      for (int o = 0; o < no; ++o) who[h][o] += eta * hout[h] * odelta[o];
    for (int h = 0; h < nh; ++h) hb[h] += eta * hdelta[h];
    for (int o = 0; o < no; ++o) ob[o] += eta * odelta[o];
  }

  // Weights and biases equal, bit for bit, to the network's.
  bool SameParameters(const CNeuralNet& net) const {
    for (int i = 0; i < ni; ++i)
      for (int h = 0; h < nh; ++h)
        if (std::memcmp(&wih[i][h], &net.WeightsInputHidden()[i * nh + h], sizeof(double)) != 0)
          return false;
    for (int h = 0; h < nh; ++h)
      for (int o = 0; o < no; ++o)
        if (std::memcmp(&who[h][o], &net.WeightsHiddenOutput()[h * no + o], sizeof(double)) != 0)
          return false;
    return std::memcmp(hb.data(), net.HiddenBias().data(), hb.size() * sizeof(double)) == 0 &&
           std::memcmp(ob.data(), net.OutputBias().data(), ob.size() * sizeof(double)) == 0;
  }
};

// Values spread over many magnitudes, so that summing in another order would
// almost surely change the last bits.
inline double SpreadValue(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-6, 3);
  return unit(rng) * std::pow(10.0, exponent(rng));
}

inline void FillSpread(CNeuralNet& net, uint64_t seed) {
  std::mt19937_64 rng(seed);
  for (double& w : net.WeightsInputHidden()) w = SpreadValue(rng);
  for (double& w : net.WeightsHiddenOutput()) w = SpreadValue(rng);
  for (double& b : net.HiddenBias()) b = SpreadValue(rng);
  for (double& b : net.OutputBias()) b = SpreadValue(rng);
}

// The kernel levels this CPU can run, the baseline first.
inline std::vector<KernelLevel> KernelLevels() {
  std::vector<KernelLevel> levels;
  for (const KernelLevel level : {KernelLevel::kBaseline, KernelLevel::kAvx2, KernelLevel::kAvx512})
    if (level <= BestKernelLevel()) levels.push_back(level);
  return levels;
}

// Runs the kernels at one level for the lifetime of the scope.
class KernelLevelScope {
 public:
  explicit KernelLevelScope(KernelLevel level) { SetKernelLevel(level); }
  ~KernelLevelScope() { SetKernelLevel(BestKernelLevel()); }
  KernelLevelScope(const KernelLevelScope&) = delete;
  KernelLevelScope& operator=(const KernelLevelScope&) = delete;
};

// Collects what the network writes to its log stream.
class CapturedDiagnostics {
 public:
  explicit CapturedDiagnostics(CNeuralNet& net) : m_net(net), m_file(std::tmpfile()) {
    net.SetLogStream(m_file);
  }
  ~CapturedDiagnostics() {
    m_net.SetLogStream(stdout);
    std::fclose(m_file);
  }
  CapturedDiagnostics(const CapturedDiagnostics&) = delete;
  CapturedDiagnostics& operator=(const CapturedDiagnostics&) = delete;
  std::string Text() {
    std::fflush(m_file);
    std::rewind(m_file);
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, m_file)) > 0) text.append(buf, got);
    return text;
  }

 private:
  CNeuralNet& m_net;
  std::FILE* m_file;
};

}  // namespace lumiro::test

#endif  // LUMIRO_TESTS_NN_REFERENCE_H
