// training.cc - random initialisation, online backpropagation, training
// epochs with Sattolo shuffling, and testing by mean squared error.
//
// BackPropagate follows the textbook order: output deltas, hidden deltas from
// the hidden-to-output weights as they were before the step, then the weight
// and bias updates, each w += (eta * sender output) * receiver delta.  The
// loops run across receiving units (dense_kernels.h) without changing any
// single result.
#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "nn/dense_kernels.h"
#include "nn/neural_net.h"
#include "nn/random.h"
#include <cstdarg>

namespace lumiro {
namespace {

// A signed magnitude in [-1, 1]: magnitude first, sign second.
double DrawWeight(CRandom& random) {
  double m = random.Next() / 32767.0;
  if (random.Next() % 2 == 1) m = -m;
  return m;
}

}  // namespace

void CNeuralNet::RandomizeWeights() {
  CRandom& random = NetRandom();
  for (double& w : m_weightsInputHidden.Flat()) w = DrawWeight(random);   // [i][h] row by row
  for (double& w : m_weightsHiddenOutput.Flat()) w = DrawWeight(random);  // [h][o] row by row
  std::fill(m_hiddenBias.begin(), m_hiddenBias.end(), 0.0);
  std::fill(m_outputBias.begin(), m_outputBias.end(), 0.0);
}

void CNeuralNet::BackPropagate(std::span<const double> targets) {
  const double eta = m_learningRate;
  const size_t numInputs = m_inputUnits.size();
  const size_t numHidden = m_hiddenUnits.size();
  const size_t numOutputs = m_outputUnits.size();
  const auto derivative = [this](const NeuronState& unit) {
    return DerivativeFromOutput(m_outputsCurrent ? unit.output : Activation(unit.net));
  };

  // 1. Output deltas.
  for (size_t o = 0; o < numOutputs; ++o) {
    NeuronState& unit = m_outputUnits[o];
    unit.delta = (targets[o] - unit.output) * derivative(unit);
    m_outputDeltas[o] = unit.delta;
  }
  // 2. Hidden deltas, from the hidden-to-output weights before this step.
  RowDots(m_weightsHiddenOutput.Padded(), m_weightsHiddenOutput.Stride(), m_outputDeltas,
          m_hiddenDeltas);
  for (size_t h = 0; h < numHidden; ++h) {
    NeuronState& unit = m_hiddenUnits[h];
    unit.delta = m_hiddenDeltas[h] * derivative(unit);
    m_hiddenDeltas[h] = unit.delta;
  }
  // 3. Input-to-hidden weights (the padding is left alone).
  for (size_t i = 0; i < numInputs; ++i) {
    AddScaled(m_weightsInputHidden.Row(i), eta * m_inputUnits[i].output, m_hiddenDeltas);
  }
  // 4. Hidden-to-output weights.
  for (size_t h = 0; h < numHidden; ++h) {
    AddScaled(m_weightsHiddenOutput.Row(h), eta * m_hiddenUnits[h].output, m_outputDeltas);
  }
  // 5, 6. Biases.
  for (size_t h = 0; h < numHidden; ++h) m_hiddenBias[h] += eta * m_hiddenDeltas[h];
  for (size_t o = 0; o < numOutputs; ++o) m_outputBias[o] += eta * m_outputDeltas[o];
}

void CNeuralNet::Train(std::span<const double* const> samples, int epochs) {
  Train(samples, epochs, {});
}

void CNeuralNet::Train(std::span<const double* const> samples, int epochs,
                       const std::function<void(int, double)>& onEpoch) {
  const size_t count = samples.size();
  const size_t numInputs = m_inputUnits.size();
  const size_t numOutputs = m_outputUnits.size();
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  CRandom& random = NetRandom();

  if (m_verbose) Log("Training the network...\nepoch\tMSE\n");
  double mse = 0.0;
  for (int e = 0; e < epochs; ++e) {
    if (m_shuffle == 1) {
      // Sattolo: j < i always, so the new order is one cycle over the old.
      for (size_t a = 0; a + 1 < count; ++a) {
        const size_t i = count - 1 - a;
        const size_t j = static_cast<size_t>(random.Next()) % i;
        std::swap(order[i], order[j]);
      }
    }
    double sum = 0.0;
    for (size_t p = 0; p < count; ++p) {
      const double* sample = samples[order[p]];
      Forward(std::span<const double>(sample, numInputs));
      const double* targets = sample + numInputs;
      for (size_t o = 0; o < numOutputs; ++o) {
        const double d = targets[o] - m_outputUnits[o].output;
        sum += d * d;
      }
      BackPropagate(std::span<const double>(targets, numOutputs));
    }
    mse = count > 0 ? sum / static_cast<double>(count) : 0.0;
    if (m_verbose) Log("%d\t%f\n", e + 1, mse);
    if (onEpoch) onEpoch(e + 1, mse);
  }
  if (m_verbose) Log("\nTraining done: final MSE = %f\n\n", mse);
}

void CNeuralNet::Log(const char* format, ...) const {
  if (m_log == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(m_log, format, args);
  va_end(args);
}

double CNeuralNet::Test(std::span<const double* const> samples) {
  const size_t count = samples.size();
  const size_t numInputs = m_inputUnits.size();
  const size_t numOutputs = m_outputUnits.size();

  double sum = 0.0;
  if (m_verbose) Log("Testing the network...\nsample\ttarget/out\n");
  for (size_t s = 0; s < count; ++s) {
    const double* sample = samples[s];
    Forward(std::span<const double>(sample, numInputs));
    const double* targets = sample + numInputs;
    if (m_verbose) Log("%d\t", static_cast<int>(s + 1));
    for (size_t o = 0; o < numOutputs; ++o) {
      const double d = targets[o] - m_outputUnits[o].output;
      sum += d * d;
      if (m_verbose) Log("%.5f ", targets[o]);
    }
    if (m_verbose) {
      if (numOutputs > 1) Log("\n\t");
      for (size_t o = 0; o < numOutputs; ++o) Log("%.5f ", m_outputUnits[o].output);
      Log("\n");
    }
  }
  const double avg = count > 0 ? sum / static_cast<double>(count) : 0.0;
  if (m_verbose) Log("\nTesting done: average MSE = %f\n\n", avg);
  return avg;
}

}  // namespace lumiro
