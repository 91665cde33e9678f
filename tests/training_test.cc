// Tests of training and testing: the shared generator, random
// initialisation, the worked 1-1-1 example, Sattolo's shuffle carried across
// epochs, the verbose lines, and backpropagation, training and testing bit
// for bit against the plain nested loops at every kernel level.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "nn/neural_net.h"
#include "nn/random.h"
#include "tests/nn_reference.h"

namespace lumiro {
namespace {

// Sample rows of (inputs, targets) and the pointers Train takes.
struct Samples {
  std::vector<std::vector<double>> rows;
  // Points into the buffers owned by rows. Moving a Samples, as on return from SpreadSamples,
  // keeps these pointers valid because the row buffers stay where they are; a copy would still
  // point at the source's rows.
  std::vector<const double*> ptrs;
  void Add(std::vector<double> row) {
    rows.push_back(std::move(row));
    // Rebuilt in full on each call, so that ptrs stays in step with rows in both count and order.
    ptrs.clear();
    for (const auto& r : rows) ptrs.push_back(r.data());
  }
};

// Inputs in [0, 1], one-hot targets.
Samples SpreadSamples(int count, int ni, int no, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Samples s;
  for (int k = 0; k < count; ++k) {
    std::vector<double> row;
    for (int i = 0; i < ni; ++i) row.push_back(unit(rng));
    // Sample k has its 1 at output k % no: with three outputs, sample 4 gets the targets 0, 1, 0.
    for (int o = 0; o < no; ++o) row.push_back(o == k % no ? 1.0 : 0.0);
    s.Add(row);
  }
  return s;
}

// The reference visits the samples in `order`, one online step each.
void RefEpoch(test::RefNet& ref, const Samples& s, const std::vector<int>& order) {
  for (const int k : order) {
    ref.Forward(s.ptrs[static_cast<size_t>(k)]);
    // The targets start ni doubles into the row. The step is handed no inputs, so it must directly
    // follow Forward for the same sample.
    ref.BackPropagate(s.ptrs[static_cast<size_t>(k)] + ref.ni);
  }
}

// Sattolo's permutation of `order` in place, drawing from `draws`.
void Sattolo(std::vector<int>& order, CRandom& draws) {
  // Position i runs from count - 1 down to 1 and swaps with a position strictly below it, so no
  // element keeps its place. Stopping at i = 1 also avoids a modulo by zero. It takes count - 1
  // draws: none for one sample, and for two a single draw whose value does not matter, since
  // anything % 1 is 0.
  const int count = static_cast<int>(order.size());
  for (int a = 0; a <= count - 2; ++a) {
    const int i = count - 1 - a;
    std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(draws.Next() % i)]);
  }
}

class TrainingTest : public ::testing::Test {
 protected:
  // NetRandom() is shared by the whole process, so without the reset the expected draws would
  // depend on which tests ran before.
  void SetUp() override { NetRandom().Reset(); }
};

TEST_F(TrainingTest, GeneratorIsTheStandardExampleFromSeedOne) {
  CRandom random;
  const int first[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
  for (const int v : first) EXPECT_EQ(random.Next(), v);
  // Each bound starts at the opposite end of the range, so both must be reached by real draws. The
  // sequence is fixed, so the outcome is the same on each run.
  int low = CRandom::kMax, high = 0;
  for (int n = 0; n < 100000; ++n) {
    const int v = random.Next();
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 32767);
  random.Reset();
  EXPECT_EQ(random.Next(), 16838);
}

TEST_F(TrainingTest, RandomizeWeightsDrawsMagnitudeThenSign) {
  CNeuralNet net(5, 4, 3);
  // Non-zero biases beforehand make the zero checks below show that RandomizeWeights clears them.
  for (double& b : net.HiddenBias()) b = 9.0;
  for (double& b : net.OutputBias()) b = -9.0;
  net.RandomizeWeights();

  CRandom draws;  // the same sequence, drawn by hand
  const auto expected = [&draws] {
    // Two separate statements fix the order of the draws. From the start of the sequence they are
    // 16838 and 5758; the second is even, so the first weight is +16838 / 32767, about 0.514.
    const int r1 = draws.Next();
    const int r2 = draws.Next();
    return r2 % 2 == 1 ? -(r1 / 32767.0) : r1 / 32767.0;
  };
  for (const double w : net.WeightsInputHidden()) ASSERT_EQ(w, expected());  // [i][h] by rows
  for (const double w : net.WeightsHiddenOutput()) ASSERT_EQ(w, expected());
  for (const double b : net.HiddenBias()) EXPECT_EQ(b, 0.0);
  for (const double b : net.OutputBias()) EXPECT_EQ(b, 0.0);
  EXPECT_EQ(NetRandom().Next(), draws.Next());  // nothing else drawn

  CNeuralNet big(336, 205, 75);
  big.RandomizeWeights();
  int negative = 0;
  for (const double w : big.WeightsInputHidden()) {
    ASSERT_GE(w, -1.0);
    ASSERT_LE(w, 1.0);
    negative += w < 0.0;
  }
  // Of 68880 weights between 22960 and 45920 must be negative, a wide band around one half that
  // still catches a sign that is stuck.
  EXPECT_GT(negative, 336 * 205 / 3);
  EXPECT_LT(negative, 336 * 205 * 2 / 3);
}

TEST_F(TrainingTest, OneOneOneWorkedExample) {
  CNeuralNet net(1, 1, 1);
  Samples s;
  // Input 1, target 1. With all weights zero the output is f(0) = 0.5, so the error is 0.5 and the
  // MSE 0.25.
  s.Add({1.0, 1.0});
  std::vector<std::pair<int, double>> epochs;
  test::CapturedDiagnostics diagnostics(net);
  net.SetVerbose(1);
  net.Train(s.ptrs, 1, [&](int epoch, double mse) { epochs.emplace_back(epoch, mse); });

  EXPECT_EQ(net.OutputUnits()[0].delta, 0.125);  // 0.5 * f'(0) = 0.5 * 0.25
  EXPECT_EQ(net.HiddenUnits()[0].delta, 0.0);    // its outgoing weight was 0
  // Learning rate times hidden output times output delta; 0.1 is the rate in force when none is
  // set. The comparison is exact, so the factors stay in this order. The bias step has no hidden
  // output in it, hence 0.0125.
  EXPECT_EQ(net.WeightsHiddenOutput()[0], 0.1 * 0.5 * 0.125);
  EXPECT_DOUBLE_EQ(net.WeightsHiddenOutput()[0], 0.00625);
  EXPECT_DOUBLE_EQ(net.OutputBias()[0], 0.0125);
  EXPECT_EQ(net.WeightsInputHidden()[0], 0.0);
  EXPECT_EQ(net.HiddenBias()[0], 0.0);
  // The error is measured before the sample's own update.
  EXPECT_EQ(epochs, (std::vector<std::pair<int, double>>{{1, 0.25}}));
  EXPECT_EQ(diagnostics.Text(),
            "Training the network...\nepoch\tMSE\n"
            "1\t0.250000\n"
            "\nTraining done: final MSE = 0.250000\n\n");
  EXPECT_EQ(NetRandom().Next(), 16838);  // one sample: the shuffle drew nothing
}

TEST_F(TrainingTest, TwoSamplesSwapEveryEpoch) {
  const Samples s = SpreadSamples(2, 2, 2, 5);
  CNeuralNet net(2, 3, 2);
  test::FillSpread(net, 11);
  // The reference takes its starting parameters from the net, so it must be built before Train
  // changes them.
  test::RefNet ref(net);
  net.Train(s.ptrs, 3);
  // Sample 1 then 0 in the first epoch, 0 then 1 in the second, and so on.
  RefEpoch(ref, s, {1, 0});
  RefEpoch(ref, s, {0, 1});
  RefEpoch(ref, s, {1, 0});
  EXPECT_TRUE(ref.SameParameters(net));

  // Without shuffling, always the given order, and nothing drawn.
  NetRandom().Reset();
  CNeuralNet plain(2, 3, 2);
  test::FillSpread(plain, 11);
  test::RefNet plainRef(plain);
  plain.SetShuffle(0);
  plain.Train(s.ptrs, 2);
  RefEpoch(plainRef, s, {0, 1});
  RefEpoch(plainRef, s, {0, 1});
  EXPECT_TRUE(plainRef.SameParameters(plain));
  // The reset above discarded the three draws of the first net's epochs, so finding the first
  // value of the sequence here shows that plain drew nothing.
  EXPECT_EQ(NetRandom().Next(), 16838);
}

TEST_F(TrainingTest, SattoloOrderCarriesAcrossEpochs) {
  constexpr int kCount = 6, kEpochs = 4;
  const Samples s = SpreadSamples(kCount, 4, 3, 9);
  CNeuralNet net(4, 5, 3);
  test::FillSpread(net, 21);
  test::RefNet ref(net);
  net.Train(s.ptrs, kEpochs);

  // Starts at the same point as NetRandom() after SetUp, so both generators give the same
  // shuffles.
  CRandom draws;
  // Set once, outside the loop: starting each epoch from 0..5 again would give different orders
  // from the second epoch on.
  std::vector<int> order = {0, 1, 2, 3, 4, 5};
  for (int e = 0; e < kEpochs; ++e) {
    const std::vector<int> before = order;
    Sattolo(order, draws);  // permutes the previous epoch's order
    for (int p = 0; p < kCount; ++p) ASSERT_NE(order[p], before[p]) << "nobody stays";
    RefEpoch(ref, s, order);
  }
  EXPECT_TRUE(ref.SameParameters(net));
  // Four epochs of five draws each leave both generators 20 values on.
  EXPECT_EQ(NetRandom().Next(), draws.Next());  // count - 1 draws per epoch
}

// BackPropagate and whole training runs against the nested loops.
using Sizes = std::array<int, 3>;
class BackPropExactnessTest : public ::testing::TestWithParam<std::tuple<Sizes, KernelLevel>> {};

TEST_P(BackPropExactnessTest, StepsMatchNestedLoops) {
  const auto [ni, nh, no] = std::get<0>(GetParam());
  test::KernelLevelScope level(std::get<1>(GetParam()));
  CNeuralNet net(ni, nh, no);
  // The seed depends on the layer sizes, not on the kernel level, so a given shape starts from the
  // same weights at each level.
  test::FillSpread(net, static_cast<uint64_t>(ni * 31 + nh * 7 + no));
  net.SetLearningRate(0.3);
  test::RefNet ref(net);
  std::mt19937_64 rng(17);
  std::vector<double> x(static_cast<size_t>(ni)), t(static_cast<size_t>(no));
  for (int step = 0; step < 4; ++step) {
    for (double& v : x) v = test::SpreadValue(rng);
    for (double& v : t) v = std::uniform_real_distribution<double>(0, 1)(rng);
    net.Forward(x);
    ref.Forward(x.data());
    // Steps 0 and 1 run wholly with the initial activation and step 3 wholly with the new one;
    // only step 2 mixes outputs of the old with a step under the new. Both nets must change at the
    // same point.
    if (step == 2) {  // a new activation between the forward pass and the step
      net.SetActivation(2.0, -1.0);
      ref.scale = 2.0;
      ref.offset = -1.0;
    }
    net.BackPropagate(t);
    ref.BackPropagate(t.data());
    // Exact comparison of doubles, so even a different order of additions can fail it. Output
    // deltas are checked first, then hidden deltas, then parameters, following the order in which
    // an error would spread.
    for (int o = 0; o < no; ++o) ASSERT_EQ(net.OutputUnits()[o].delta, ref.odelta[o]) << step;
    for (int h = 0; h < nh; ++h) ASSERT_EQ(net.HiddenUnits()[h].delta, ref.hdelta[h]) << step;
    ASSERT_TRUE(ref.SameParameters(net)) << "step " << step;
  }
}

TEST_P(BackPropExactnessTest, TrainAndTestMatchNestedLoops) {
  const auto [ni, nh, no] = std::get<0>(GetParam());
  test::KernelLevelScope level(std::get<1>(GetParam()));
  // This fixture does not derive from TrainingTest and has no SetUp of its own, so the shared
  // generator is reset here.
  NetRandom().Reset();
  CNeuralNet net(ni, nh, no);
  net.RandomizeWeights();
  test::RefNet ref(net);
  constexpr int kCount = 9, kEpochs = 3;
  const Samples s = SpreadSamples(kCount, ni, no, 23);
  std::vector<double> mses;
  net.Train(s.ptrs, kEpochs, [&](int, double mse) { mses.push_back(mse); });

  CRandom draws;
  // Skips the two draws per weight already spent, so that the shuffles line up: sizes 3, 5, 2 have
  // 15 + 10 = 25 weights and so 50 draws.
  for (int k = 0; k < ni * nh + nh * no; ++k) draws.Next(), draws.Next();  // RandomizeWeights
  std::vector<int> order(kCount);
  for (int p = 0; p < kCount; ++p) order[static_cast<size_t>(p)] = p;
  ASSERT_EQ(mses.size(), static_cast<size_t>(kEpochs));
  for (int e = 0; e < kEpochs; ++e) {
    Sattolo(order, draws);
    double sum = 0.0;
    for (const int k : order) {
      const double* row = s.ptrs[static_cast<size_t>(k)];
      ref.Forward(row);
      // Summed before BackPropagate, so a sample's error reflects the updates of the samples
      // before it but not its own. Squares are added over all outputs and later divided by the
      // number of samples only.
      for (int o = 0; o < no; ++o) sum += (row[ni + o] - ref.oout[o]) * (row[ni + o] - ref.oout[o]);
      ref.BackPropagate(row + ni);
    }
    EXPECT_EQ(mses[static_cast<size_t>(e)], sum / kCount) << "epoch " << e + 1;
  }
  ASSERT_TRUE(ref.SameParameters(net));

  double sum = 0.0;
  // Testing takes the samples in the given order, not the last shuffled one; the order matters
  // because rounding of the sum depends on it.
  for (const double* row : s.ptrs) {
    ref.Forward(row);
    for (int o = 0; o < no; ++o) sum += (row[ni + o] - ref.oout[o]) * (row[ni + o] - ref.oout[o]);
  }
  EXPECT_EQ(net.Test(s.ptrs), sum / kCount);
  EXPECT_TRUE(ref.SameParameters(net));  // testing changes no weight
}

// Runs each of the four shapes at each level that KernelLevels() returns.
INSTANTIATE_TEST_SUITE_P(Sizes, BackPropExactnessTest,
                         ::testing::Combine(::testing::Values(Sizes{1, 1, 1}, Sizes{3, 5, 2},
                                                              Sizes{7, 36, 11}, Sizes{40, 53, 75}),
                                            ::testing::ValuesIn(test::KernelLevels())));

TEST_F(TrainingTest, VerboseTestLayout) {
  Samples s;
  // For the 1-1-2 net this is input 0 and targets 1 and 0. Both outputs are off by 0.5, so the
  // sample's error is 0.25 + 0.25 = 0.5, not averaged over the outputs.
  s.Add({0.0, 1.0, 0.0});
  CNeuralNet two(1, 1, 2);  // zero weights: every output 0.5
  two.SetVerbose(1);
  {
    test::CapturedDiagnostics diagnostics(two);
    EXPECT_EQ(two.Test(s.ptrs), 0.5);
    EXPECT_EQ(diagnostics.Text(),
              "Testing the network...\nsample\ttarget/out\n"
              "1\t1.00000 0.00000 \n\t0.50000 0.50000 \n"
              "\nTesting done: average MSE = 0.500000\n\n");
  }
  // One output: target and output share the line.
  CNeuralNet one(2, 1, 1);
  one.SetVerbose(1);
  // The 2-1-1 net reads the same three doubles as inputs 0 and 1 and target 0. Two samples with an
  // error of 0.25 each average to 0.25.
  s.Add({0.0, 1.0, 0.0});
  test::CapturedDiagnostics diagnostics(one);
  EXPECT_EQ(one.Test(s.ptrs), 0.25);
  EXPECT_EQ(diagnostics.Text(),
            "Testing the network...\nsample\ttarget/out\n"
            "1\t0.00000 0.50000 \n"
            "2\t0.00000 0.50000 \n"
            "\nTesting done: average MSE = 0.250000\n\n");
}

TEST_F(TrainingTest, NothingToAverageReportsZero) {
  CNeuralNet net(1, 1, 1);
  net.SetVerbose(1);
  Samples s;
  s.Add({1.0, 1.0});
  {
    test::CapturedDiagnostics diagnostics(net);
    // Zero epochs still print the heading and the closing line, with 0 as the final MSE.
    net.Train(s.ptrs, 0);
    EXPECT_EQ(diagnostics.Text(),
              "Training the network...\nepoch\tMSE\n\nTraining done: final MSE = 0.000000\n\n");
  }
  EXPECT_EQ(net.OutputBias()[0], 0.0);  // no epoch, no step
  {
    test::CapturedDiagnostics diagnostics(net);
    std::vector<double> mses;
    // Without samples each epoch still runs its callback and prints its line, and the mean is 0
    // rather than the NaN of 0 / 0.
    net.Train({}, 2, [&](int, double mse) { mses.push_back(mse); });
    EXPECT_EQ(mses, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(diagnostics.Text(),
              "Training the network...\nepoch\tMSE\n1\t0.000000\n2\t0.000000\n"
              "\nTraining done: final MSE = 0.000000\n\n");
  }
  // The capture has ended with its block, so the output is switched off before Test runs.
  net.SetVerbose(0);
  EXPECT_EQ(net.Test({}), 0.0);
  EXPECT_EQ(NetRandom().Next(), 16838);  // nothing drawn
}

}  // namespace
}  // namespace lumiro
