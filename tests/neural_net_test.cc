// Tests of the perceptron's model: construction, settings, activation and the
// forward pass, which must give exactly the bits of the plain nested loops.
#include "nn/neural_net.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "tests/nn_reference.h"

namespace lumiro {
namespace {

// Checks CNeuralNet in two ways. The plain tests build small networks and compare sizes, settings
// and results with values that can be worked out by hand. The parameterised tests fill a network
// with generated weights, copy it into a RefNet and demand equal doubles from both, at each kernel
// level in the list. Forward leaves its results in the network's units, from which GetOutputs and
// the unit accessors read them, whereas Evaluate and EvaluateBatch write to the caller's buffers
// through a Workspace. Weights must therefore be set before the RefNet is built, and Forward must
// run before units are read.
TEST(NeuralNetTest, RecognitionNetworkSizes) {
  EXPECT_EQ(HiddenCountFor(336, 75), 205);
  const CNeuralNet net(336, HiddenCountFor(336, 75), 75);
  EXPECT_EQ(net.NumInputs(), 336);
  EXPECT_EQ(net.NumHidden(), 205);
  EXPECT_EQ(net.NumOutputs(), 75);
  // Biases are held apart from the weights, so the matrix has exactly 336 * 205 = 68880 entries,
  // with no extra row or column for them.
  EXPECT_EQ(net.WeightsInputHidden().size(), 336u * 205u);
  EXPECT_EQ(net.WeightsHiddenOutput().size(), 205u * 75u);
  EXPECT_EQ(net.HiddenBias().size(), 205u);
  EXPECT_EQ(net.OutputBias().size(), 75u);
}

TEST(NeuralNetTest, DefaultsAndZeroParameters) {
  CNeuralNet net(4, 3, 2);
  EXPECT_EQ(net.Shuffle(), 1);
  EXPECT_EQ(net.Verbose(), 0);
  EXPECT_EQ(net.GetLearningRate(), 0.1);
  EXPECT_EQ(net.ActivationScale(), 1.0);
  EXPECT_EQ(net.ActivationOffset(), 0.0);
  for (double w : net.WeightsInputHidden()) EXPECT_EQ(w, 0.0);
  for (double w : net.WeightsHiddenOutput()) EXPECT_EQ(w, 0.0);
  // A network that was only constructed still computes f(0) everywhere.
  const std::vector<double> inputs = {0.3, -7.0, 1.0, 0.0};
  net.Forward(inputs);
  // Filled with -1, which f cannot yield at the default scale and offset, so outputs left
  // unwritten would fail the comparison.
  std::vector<double> outputs(2, -1.0);
  net.GetOutputs(outputs);
  EXPECT_EQ(outputs, (std::vector<double>{0.5, 0.5}));
  for (const NeuronState& unit : net.HiddenUnits()) EXPECT_EQ(unit.output, 0.5);
  // With A = 2, B = -1, f(0) = A / 2 + B = 0.
  net.SetActivation(2.0, -1.0);
  net.Forward(inputs);
  net.GetOutputs(outputs);
  EXPECT_EQ(outputs, (std::vector<double>{0.0, 0.0}));
}

TEST(NeuralNetTest, EmptyLayersAreHarmless) {
  CNeuralNet net(3, 0, 2);
  EXPECT_TRUE(net.WeightsInputHidden().empty());
  EXPECT_EQ(net.WeightsInputHidden().begin(), net.WeightsInputHidden().end());
  EXPECT_TRUE(net.WeightsHiddenOutput().empty());
  // With no hidden units an output's net input is its bias alone: output 0 keeps bias 0 and gives
  // f(0) = 0.5, output 1 gets net input 1.
  net.OutputBias()[1] = 1.0;
  const double inputs[] = {1.0, 2.0, 3.0};
  net.Forward(inputs);
  EXPECT_EQ(net.OutputUnits()[0].output, 0.5);  // f(bias) alone
  EXPECT_EQ(net.OutputUnits()[1].net, 1.0);

  // Negative counts are taken as 0, so the two hidden units have 2 * 0 = 0 outgoing weights.
  const CNeuralNet negative(-1, 2, -5);
  EXPECT_EQ(negative.NumInputs(), 0);
  EXPECT_EQ(negative.NumOutputs(), 0);
  EXPECT_EQ(negative.WeightsHiddenOutput().size(), 0u);
}

TEST(NeuralNetTest, OneOneOneForwardExample) {
  CNeuralNet net(1, 1, 1);
  net.WeightsInputHidden()[0] = 2.0;
  net.HiddenBias()[0] = -1.0;
  net.WeightsHiddenOutput()[0] = 1.0;
  net.OutputBias()[0] = 0.0;
  const double input = 1.0;
  net.Forward({&input, 1});
  // Input units pass their value on without activation. The hidden net input is then 1 * 2 - 1 =
  // 1, f(1) = 0.7310586 goes through weight 1 and bias 0, and f(0.7310586) = 0.6750375.
  EXPECT_EQ(net.InputUnits()[0].net, 1.0);
  EXPECT_EQ(net.InputUnits()[0].output, 1.0);
  EXPECT_EQ(net.HiddenUnits()[0].net, 1.0);
  EXPECT_NEAR(net.HiddenUnits()[0].output, 0.7310586, 5e-8);
  EXPECT_NEAR(net.OutputUnits()[0].net, 0.7310586, 5e-8);
  double output = 0.0;
  net.GetOutputs({&output, 1});
  EXPECT_NEAR(output, 0.6750375, 5e-8);
}

TEST(NeuralNetTest, Activation) {
  CNeuralNet net(1, 1, 1);
  EXPECT_EQ(net.Activation(0.0), 0.5);
  EXPECT_EQ(net.ActivationDerivative(0.0), 0.25);
  EXPECT_NEAR(net.Activation(1.0), 0.7310586, 5e-8);
  // f(2) = 0.8807971, and 0.8807971 * (1 - 0.8807971) = 0.1049936.
  EXPECT_NEAR(net.ActivationDerivative(2.0), 0.1049936, 5e-8);

  net.SetActivation(2.0, -1.0);
  EXPECT_EQ(net.Activation(0.0), 0.0);
  EXPECT_EQ(net.ActivationDerivative(0.0), 0.5);
  // The bounds are strict, so x must not be too large: at 30, exp(-30) is about 1e-13 and still
  // shows in a double, while at 40 the sum 1 + exp(-40) would round to 1 and f would equal its
  // limit.
  for (double x : {-30.0, -3.0, 3.0, 30.0}) {
    EXPECT_GT(net.Activation(x), -1.0) << x;
    EXPECT_LT(net.Activation(x), 1.0) << x;
  }
  // The derivative is the exact derivative of the scaled function.
  EXPECT_NEAR(net.ActivationDerivative(1.5), 2.0 * 0.8175745 * (1 - 0.8175745), 1e-7);

  // Scale 0: f is the constant B, its derivative 0 rather than 0 / 0.
  net.SetActivation(0.0, 0.25);
  EXPECT_EQ(net.Activation(3.0), 0.25);
  EXPECT_EQ(net.ActivationDerivative(3.0), 0.0);
}

TEST(NeuralNetTest, LearningRateAcceptsOnlyZeroToOne) {
  struct Case {
    double rate;
    int result;
    // The rate read back after the call; for a refused rate this is the default 0.1.
    double kept;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both ends of the range are accepted. NaN has its own case because it compares false with
  // everything, so a test for "below 0 or above 1" alone would let it through.
  for (const Case& c : {Case{1.0, 0, 1.0}, Case{0.0, 0, 0.0}, Case{0.5, 0, 0.5}, Case{1.5, -1, 0.1},
                        Case{-0.1, -1, 0.1}, Case{nan, -1, 0.1},
                        Case{std::numeric_limits<double>::infinity(), -1, 0.1}}) {
    // A new network for each case, so that a refused rate is seen to leave 0.1 and not the rate of
    // the case before.
    CNeuralNet net(1, 1, 1);
    EXPECT_EQ(net.SetLearningRate(c.rate), c.result) << c.rate;
    EXPECT_EQ(net.GetLearningRate(), c.kept) << c.rate;
  }
}

TEST(NeuralNetTest, ShuffleAndVerboseFlags) {
  CNeuralNet net(1, 1, 1);
  net.SetShuffle(2);
  EXPECT_EQ(net.Shuffle(), 1);
  net.SetShuffle(0);
  EXPECT_EQ(net.Shuffle(), 0);
  net.SetShuffle(-1);
  EXPECT_EQ(net.Shuffle(), 0);
  net.SetShuffle(1);
  EXPECT_EQ(net.Shuffle(), 1);

  // Unlike the shuffle flag, which reads 0 after -1, any nonzero value tried here, negative too,
  // reads back as 1.
  net.SetVerbose(5);
  EXPECT_EQ(net.Verbose(), 1);
  net.SetVerbose(0);
  EXPECT_EQ(net.Verbose(), 0);
  net.SetVerbose(-3);
  EXPECT_EQ(net.Verbose(), 1);
}

// Layer widths chosen to reach every path of the tiled loops: below one
// vector, whole vectors, a ragged single tile, balanced tiles flush with the
// end; at every kernel level the CPU offers.
using Sizes = std::array<int, 3>;
class ForwardExactnessTest : public ::testing::TestWithParam<std::tuple<Sizes, KernelLevel>> {};

TEST_P(ForwardExactnessTest, BitIdenticalToNestedLoops) {
  const auto [ni, nh, no] = std::get<0>(GetParam());
  // The level is global to the kernels. The scope's destructor restores the best one even when a
  // failed ASSERT leaves the test early.
  test::KernelLevelScope level(std::get<1>(GetParam()));
  CNeuralNet net(ni, nh, no);
  test::FillSpread(net, static_cast<uint64_t>(ni * 10007 + nh * 101 + no));
  // RefNet copies weights, biases and activation settings when constructed, so the network has to
  // be filled first.
  test::RefNet ref(net);
  std::mt19937_64 rng(7);
  std::vector<double> inputs(static_cast<size_t>(ni));
  std::vector<double> outputs(static_cast<size_t>(no));
  // Repeating with new inputs on the same network shows that nothing of an earlier pass leaks into
  // the next.
  for (int round = 0; round < 3; ++round) {
    for (double& x : inputs) x = test::SpreadValue(rng);
    net.Forward(inputs);
    ref.Forward(inputs.data());
    net.GetOutputs(outputs);
    for (int h = 0; h < nh; ++h) {
      // The net input is compared before the output, so the first failure tells a wrong sum from a
      // wrong activation.
      ASSERT_EQ(net.HiddenUnits()[h].net, ref.hnet[h]) << "hidden " << h;
      ASSERT_EQ(net.HiddenUnits()[h].output, ref.hout[h]) << "hidden " << h;
    }
    for (int o = 0; o < no; ++o) {
      ASSERT_EQ(net.OutputUnits()[o].net, ref.onet[o]) << "output " << o;
      ASSERT_EQ(outputs[o], ref.oout[o]) << "output " << o;
    }
  }
}

// Evaluate and EvaluateBatch leave the network alone and give the reference
// bits for every input of a batch, whatever the batch's size (whole groups
// of four and the rest).
TEST_P(ForwardExactnessTest, EvaluateAndBatchesBitIdenticalToNestedLoops) {
  const auto [ni, nh, no] = std::get<0>(GetParam());
  test::KernelLevelScope level(std::get<1>(GetParam()));
  CNeuralNet net(ni, nh, no);
  test::FillSpread(net, static_cast<uint64_t>(ni * 7 + nh * 13 + no));
  test::RefNet ref(net);
  std::mt19937_64 rng(11);
  // One workspace serves all batch sizes and the single evaluations between them, so contents left
  // by an earlier call must not affect a later one.
  CNeuralNet::Workspace work;
  // 1 and 3 are only a rest, 4 is one whole group, and 9 is two groups and a rest of one.
  for (const size_t count : {size_t{1}, size_t{3}, size_t{4}, size_t{9}}) {
    std::vector<double> inputs(count * static_cast<size_t>(ni));
    for (double& x : inputs) x = test::SpreadValue(rng);
    std::vector<double> batch(count * static_cast<size_t>(no)), one(static_cast<size_t>(no));
    net.EvaluateBatch(inputs, count, work, batch);
    for (size_t b = 0; b < count; ++b) {
      // Inputs lie one after another: with ni = 3, input 2 starts at element 6. The outputs in
      // batch are laid out likewise, in steps of no.
      const std::span<const double> x(inputs.data() + b * static_cast<size_t>(ni),
                                      static_cast<size_t>(ni));
      ref.Forward(x.data());
      net.Evaluate(x, work, one);
      for (int o = 0; o < no; ++o) {
        ASSERT_EQ(batch[b * static_cast<size_t>(no) + static_cast<size_t>(o)], ref.oout[o])
            << "batch of " << count << ", input " << b << ", output " << o;
        ASSERT_EQ(one[static_cast<size_t>(o)], ref.oout[o]) << "output " << o;
      }
    }
  }
  // Forward was never called on this network, so its output units still hold their initial 0.
  for (const NeuronState& u : net.OutputUnits()) ASSERT_EQ(u.output, 0.0);  // untouched
}

// Eight shapes, the last being the recognition network's, are each paired with one kernel level or
// two, depending on whether the CPU offers more than the baseline.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ForwardExactnessTest,
    ::testing::Combine(::testing::Values(Sizes{1, 1, 1}, Sizes{3, 2, 3}, Sizes{5, 4, 8},
                                         Sizes{2, 7, 5}, Sizes{9, 13, 30}, Sizes{6, 48, 49},
                                         Sizes{17, 101, 31}, Sizes{336, 205, 75}),
                       ::testing::ValuesIn(test::KernelLevels())));

}  // namespace
}  // namespace lumiro
