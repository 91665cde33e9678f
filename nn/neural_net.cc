// neural_net.cc - the perceptron's model, settings, activation and forward
// pass.
//
// Forward: copy the inputs into the input units, then for the hidden and the
// output layer compute every unit's sum in sender order with the bias added
// last (DenseSums) and apply the activation.
#include "nn/neural_net.h"

#include <algorithm>
#include <cmath>

#include "nn/dense_kernels.h"

namespace lumiro {
namespace {

// Clamps before the cast, because a negative int converted straight to size_t would become a huge
// array length.
size_t Count(int n) {
  return static_cast<size_t>(std::max(n, 0));
}

}  // namespace

// The bias and sum arrays are as long as a row stride, so 205 hidden units take 208 slots. This
// meets DenseSums' demand that bias and sums have equal sizes no greater than the stride. The unit
// states and deltas carry no padding.
CNeuralNet::CNeuralNet(int numInputs, int numHidden, int numOutputs)
    : m_numInputs(std::max(numInputs, 0)),
      m_numHidden(std::max(numHidden, 0)),
      m_numOutputs(std::max(numOutputs, 0)),
      m_weightsInputHidden(Count(numInputs), Count(numHidden)),
      m_weightsHiddenOutput(Count(numHidden), Count(numOutputs)),
      m_hiddenBias(PaddedWidth(Count(numHidden)), 0.0),
      m_outputBias(PaddedWidth(Count(numOutputs)), 0.0),
      m_inputUnits(Count(numInputs), NeuronState{0.0, 0.0, 0.0}),
      m_hiddenUnits(Count(numHidden), NeuronState{0.0, 0.0, 0.0}),
      m_outputUnits(Count(numOutputs), NeuronState{0.0, 0.0, 0.0}),
      m_hiddenSums(PaddedWidth(Count(numHidden)), 0.0),
      m_outputSums(PaddedWidth(Count(numOutputs)), 0.0),
      m_hiddenDeltas(Count(numHidden), 0.0),
      m_outputDeltas(Count(numOutputs), 0.0) {}

int CNeuralNet::SetLearningRate(double rate) {
  if (!(rate >= 0.0 && rate <= 1.0)) return -1;  // NaN fails both comparisons
  m_learningRate = rate;
  return 0;
}

// Stored unit outputs still reflect the old scale and offset, so they are marked stale until the
// next Forward.
void CNeuralNet::SetActivation(double scale, double offset) {
  m_activationScale = scale;
  m_activationOffset = offset;
  m_outputsCurrent = false;
}

void CNeuralNet::SetShuffle(int flag) {
  if (flag == 0 || flag == 1) m_shuffle = flag;
}

void CNeuralNet::SetVerbose(int flag) {
  m_verbose = flag != 0 ? 1 : 0;
}

// For a very negative x, exp(-x) overflows to infinity and the quotient becomes 0, so with a
// finite scale the result settles at the offset.
double CNeuralNet::Activation(double x) const {
  return m_activationScale / (1.0 + std::exp(-x)) + m_activationOffset;
}

double CNeuralNet::ActivationDerivative(double x) const {
  return DerivativeFromOutput(Activation(x));
}

// Undoes the scale and offset to recover the logistic value, which saves a second exp. With A = 2
// and B = -1, an output of 0 gives s = 0.5 and a derivative of 0.5.
double CNeuralNet::DerivativeFromOutput(double output) const {
  const double a = m_activationScale;
  if (a == 0.0) return 0.0;  // f is the constant B
  const double s = (output - m_activationOffset) / a;
  return a * s * (1.0 - s);
}

void CNeuralNet::Forward(std::span<const double> inputs) {
  for (size_t i = 0; i < m_inputUnits.size(); ++i) {
    m_inputUnits[i].net = inputs[i];
    m_inputUnits[i].output = inputs[i];
  }

  // Whole padded rows: the padding units sum zeros and are not used.
  DenseSums(inputs.first(m_inputUnits.size()), m_weightsInputHidden.Padded(),
            m_weightsInputHidden.Stride(), m_hiddenBias, m_hiddenSums);
  for (size_t h = 0; h < m_hiddenUnits.size(); ++h) {
    const double net = m_hiddenSums[h];
    const double out = Activation(net);
    m_hiddenUnits[h].net = net;
    m_hiddenUnits[h].output = out;
    // The net value must already be in the unit state, since this overwrites it.
    m_hiddenSums[h] = out;  // the output layer's inputs, contiguous
  }

  // The padding slots are cut off because the hidden-to-output matrix has no rows for them.
  DenseSums(std::span(m_hiddenSums).first(m_hiddenUnits.size()), m_weightsHiddenOutput.Padded(),
            m_weightsHiddenOutput.Stride(), m_outputBias, m_outputSums);
  for (size_t o = 0; o < m_outputUnits.size(); ++o) {
    const double net = m_outputSums[o];
    m_outputUnits[o].net = net;
    m_outputUnits[o].output = Activation(net);
  }
  m_outputsCurrent = true;
}

void CNeuralNet::Evaluate(std::span<const double> inputs, Workspace& work,
                          std::span<double> outputs) const {
  // Sized to the padded length, as DenseSums needs sums as long as the bias. A reused workspace of
  // the same size allocates nothing.
  work.hidden.resize(m_hiddenSums.size());
  work.output.resize(m_outputSums.size());
  DenseSums(inputs.first(m_inputUnits.size()), m_weightsInputHidden.Padded(),
            m_weightsInputHidden.Stride(), m_hiddenBias, work.hidden);
  // Activates in place, as no net values are kept here.
  for (size_t h = 0; h < m_hiddenUnits.size(); ++h) work.hidden[h] = Activation(work.hidden[h]);
  DenseSums(std::span(work.hidden).first(m_hiddenUnits.size()), m_weightsHiddenOutput.Padded(),
            m_weightsHiddenOutput.Stride(), m_outputBias, work.output);
  for (size_t o = 0; o < m_outputUnits.size(); ++o) outputs[o] = Activation(work.output[o]);
}

// Before the first Forward these are the constructor's 0.0, not f(0).
void CNeuralNet::GetOutputs(std::span<double> outputs) const {
  for (size_t o = 0; o < m_outputUnits.size(); ++o) outputs[o] = m_outputUnits[o].output;
}

}  // namespace lumiro
