// neural_net.h - the three-layer perceptron: inputs, one hidden layer and
// outputs, fully connected, a bias per hidden and output unit, and the scaled
// logistic activation f(x) = A / (1 + exp(-x)) + B on both layers.
//
// Weights live in two row-major matrices indexed [sending unit][receiving
// unit], each row padded to an aligned vector width (padded_matrix.h).  The
// forward pass sums every unit's weighted inputs in sender order from 0.0 and
// adds the bias last (dense_kernels.h keeps that order while vectorising
// across units), so outputs and saved files depend neither on the compiler
// nor on the vector instructions the CPU offers.  The network is trained by
// online backpropagation (training.cc) and stored as a text file
// (weights_file.cc).
#ifndef LUMIRO_NN_NEURAL_NET_H
#define LUMIRO_NN_NEURAL_NET_H

#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "nn/padded_matrix.h"

namespace lumiro {

// Why a weights file was refused: kNoFile when it cannot be opened or read
// or is no regular file (the recognition run then tells the user that no
// weights file was found), kBadContents for everything else.
enum class WeightsFault { kNone, kNoFile, kBadContents };

// The state of one unit after a forward pass.
struct NeuronState {
  double net;     // weighted sum plus bias; for an input unit, the input value
  double output;  // activation of net; for an input unit, the input value
  double delta;   // error term of the last backpropagation step (not for inputs)
};

// The hidden layer size of the recognition network: the mean of the input
// and output counts, rounded down ((336 + 75) / 2 = 205).
constexpr int HiddenCountFor(int numInputs, int numOutputs) {
  return (numInputs + numOutputs) / 2;
}

class CNeuralNet {
 public:
  // Allocates every array for these sizes (a negative size counts as 0).
  // Weights, biases and unit states start at 0.0, so a network whose weights
  // were never loaded or randomised still computes outputs (all f(0)).
  // Defaults: shuffle 1, verbose 0, learning rate 0.1, activation A = 1, B = 0.
  CNeuralNet(int numInputs, int numHidden, int numOutputs);

  int NumInputs() const { return m_numInputs; }
  int NumHidden() const { return m_numHidden; }
  int NumOutputs() const { return m_numOutputs; }

  // Forward pass.  Requires inputs.size() == NumInputs().  Sets the state of
  // every input, hidden and output unit; allocates nothing.
  void Forward(std::span<const double> inputs);
  // Working storage of Evaluate; one per thread, reused between calls.
  struct Workspace {
    AlignedVector hidden;
    AlignedVector output;
  };
  // The forward pass of a network that stays untouched, so that many threads
  // may evaluate one network at once: writes what Forward and GetOutputs
  // would give, bit for bit.  Requires inputs.size() == NumInputs() and
  // outputs.size() == NumOutputs().
  void Evaluate(std::span<const double> inputs, Workspace& work, std::span<double> outputs) const;
  // Evaluate for `count` input vectors at once, inputs.size() == count *
  // NumInputs() and outputs.size() == count * NumOutputs(), one after the
  // other: the same bits as one Evaluate each, faster.
  void EvaluateBatch(std::span<const double> inputs, size_t count, Workspace& work,
                     std::span<double> outputs) const;

  // Copies every output unit's output, in unit order.
  // Requires outputs.size() == NumOutputs().
  void GetOutputs(std::span<double> outputs) const;

  double GetLearningRate() const { return m_learningRate; }
  // Stores the rate and returns 0 when 0.0 <= rate <= 1.0; otherwise (NaN
  // too) returns -1 and keeps the old rate.
  int SetLearningRate(double rate);
  // Any scale A and offset B.
  void SetActivation(double scale, double offset);
  // Stores 0 or 1; any other value is ignored.
  void SetShuffle(int flag);
  // Stores 1 for a non-zero flag, 0 for zero.
  void SetVerbose(int flag);
  // Where the verbose lines of Train and Test go (default stdout; null
  // discards them).  The caller keeps the stream open while it is set.
  void SetLogStream(std::FILE* stream) { m_log = stream; }
  int Shuffle() const { return m_shuffle; }
  int Verbose() const { return m_verbose; }
  double ActivationScale() const { return m_activationScale; }
  double ActivationOffset() const { return m_activationOffset; }

  // f(x) = A / (1 + exp(-x)) + B.
  double Activation(double x) const;
  // f'(x) = A * s * (1 - s) with s = (f(x) - B) / A, the plain logistic value
  // recovered from f(x).  With A = 0 the activation is the constant B and the
  // derivative is 0.0 (instead of 0 / 0).
  double ActivationDerivative(double x) const;

  // Weights file (weights_file.cc).  The text format: "%d %d %d\n" with the
  // three sizes; then per hidden unit h a line of its input weights [i][h],
  // each "%f ", and its bias "%f\n"; then per output unit o a line of its
  // hidden weights [h][o], each "%f ", and its bias "%f\n".
  //
  // LoadWeights reads such a file (any white space between numbers; each
  // number a word converted as C-locale strtod does with its longest numeric
  // prefix, 0.0 when there is none; words of any length; anything after the
  // last value ignored).  Returns 0 when every weight and bias was read.
  // Returns -1, leaving every weight and bias as it was, when
  //  - the file cannot be opened or read (error: "cannot be opened");
  //  - it is no regular file (a pipe, a device; error: "not a regular
  //    file"), nothing read from it;
  //  - it is longer than MaxWeightsFileBytes (weights_file.h) for this
  //    network (error: "too large for a weights file of this network (...)");
  //  - a header size is not a number or differs from the network's
  //    (error: "sizes differ from 336, 205, 75" with this network's sizes);
  //  - the file ends before the last value (error: "file cut short").
  // Shows nothing.  `error` and `fault` may be null; on success the error is
  // cleared and the fault is kNone.
  int LoadWeights(const std::string& path);
  int LoadWeights(const std::string& path, std::string* error);
  int LoadWeights(const std::string& path, std::string* error, WeightsFault* fault);
  // Creates or truncates the file and writes the network.  Returns 0, or -1
  // when the file cannot be created (nothing written) or a write fails.
  // Shows nothing.
  int SaveWeights(const std::string& path) const;

  // Training and testing (training.cc).  A sample is NumInputs() inputs
  // followed by NumOutputs() targets; samples are only read.
  //
  // Every weight drawn from NetRandom(): magnitude r1 / 32767.0, negated when
  // the second draw r2 is odd; inputs-to-hidden [i][h] first, then
  // hidden-to-output [h][o], row by row.  Every bias 0.0.
  void RandomizeWeights();
  // One online step on the unit states left by the last Forward.
  // Requires targets.size() == NumOutputs().
  void BackPropagate(std::span<const double> targets);
  // Exactly `epochs` epochs of online backpropagation.  With shuffle set each
  // epoch first permutes the previous epoch's order (Sattolo's algorithm,
  // draws from NetRandom()).  A sample's error is measured before its own
  // update; an epoch's mse is the squared errors summed over the outputs and
  // averaged over the samples (0.0 for no samples).  Verbose: the header, one
  // "%d\t%f\n" line per epoch and the final mse (0.0 after 0 epochs).
  void Train(std::span<const double* const> samples, int epochs);
  // The same, calling onEpoch(epoch from 1, mse) after every epoch.
  void Train(std::span<const double* const> samples, int epochs,
             const std::function<void(int, double)>& onEpoch);
  // Mean over the samples, in the given order, of the squared errors summed
  // over the outputs (0.0 for no samples).  Changes only unit states.
  // Verbose: per sample its number, the targets and the outputs.
  double Test(std::span<const double* const> samples);

  // Direct access to the parameters, mainly for tests and tools.  The weight
  // views are row-major sequences of the logical values: element i * NumHidden()
  // + h is the weight from input i to hidden unit h, element h * NumOutputs()
  // + o the weight from hidden unit h to output o.
  CFlatMatrixView<double> WeightsInputHidden() { return m_weightsInputHidden.Flat(); }
  CFlatMatrixView<const double> WeightsInputHidden() const { return m_weightsInputHidden.Flat(); }
  CFlatMatrixView<double> WeightsHiddenOutput() { return m_weightsHiddenOutput.Flat(); }
  CFlatMatrixView<const double> WeightsHiddenOutput() const { return m_weightsHiddenOutput.Flat(); }
  std::span<double> HiddenBias() { return std::span(m_hiddenBias).first(m_hiddenUnits.size()); }
  std::span<const double> HiddenBias() const {
    return std::span(m_hiddenBias).first(m_hiddenUnits.size());
  }
  std::span<double> OutputBias() { return std::span(m_outputBias).first(m_outputUnits.size()); }
  std::span<const double> OutputBias() const {
    return std::span(m_outputBias).first(m_outputUnits.size());
  }
  std::span<const NeuronState> InputUnits() const { return m_inputUnits; }
  std::span<const NeuronState> HiddenUnits() const { return m_hiddenUnits; }
  std::span<const NeuronState> OutputUnits() const { return m_outputUnits; }

 private:
  // f'(x) given y = f(x).
  double DerivativeFromOutput(double output) const;
  // printf to the log stream, when there is one.
  void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  int m_numInputs;
  int m_numHidden;
  int m_numOutputs;
  int m_shuffle = 1;
  int m_verbose = 0;
  std::FILE* m_log = stdout;
  double m_learningRate = 0.1;
  CPaddedMatrix m_weightsInputHidden;   // [input][hidden]
  CPaddedMatrix m_weightsHiddenOutput;  // [hidden][output]
  double m_activationScale = 1.0;
  double m_activationOffset = 0.0;
  // Padded like the matrix rows with zeros, so the forward pass sums whole
  // aligned vectors.
  AlignedVector m_hiddenBias;
  AlignedVector m_outputBias;
  std::vector<NeuronState> m_inputUnits;
  std::vector<NeuronState> m_hiddenUnits;
  std::vector<NeuronState> m_outputUnits;

  // Contiguous copies for the vector loops, sized once by the constructor.
  AlignedVector m_hiddenSums;    // hidden net values, then outputs (padded)
  AlignedVector m_outputSums;    // output net values (padded)
  AlignedVector m_hiddenDeltas;  // hidden deltas of the last step
  AlignedVector m_outputDeltas;  // output deltas of the last step
  // True while the unit outputs were computed with the current activation,
  // so backpropagation may take f(net) from them instead of recomputing it.
  bool m_outputsCurrent = false;
};

}  // namespace lumiro

#endif  // LUMIRO_NN_NEURAL_NET_H
