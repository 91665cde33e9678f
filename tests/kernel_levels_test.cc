// Every kernel level this CPU runs gives the same bits on real inputs: the
// bundled example page's characters (their bitmaps, features and network
// outputs, exact reading) and its whole adaptive reading, at the baseline
// (SSE2), AVX2 and AVX-512 where the CPU has them; and LUMIRO_KERNELS caps
// the level a process starts with.
#include "platform/kernel_level.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/character_input.h"
#include "engine/recognizer.h"
#include "io/bmp_import.h"
#include "io/grey_page.h"
#include "tests/nn_reference.h"

namespace lumiro {
namespace {

const std::string kData = LUMIRO_SOURCE_DATA_DIR;

// The bytes of doubles, so that -0.0 and 0.0 (or two NaNs) are told apart.
std::string Bits(std::span<const double> values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size_bytes());
}

// Every character's network outputs, by character.
class COutputsSeen : public CReadObserver {
 public:
  void OnOutputs(int k, std::span<const double> outputs) override { bits[k] = Bits(outputs); }
  std::map<int, std::string> bits;
};

// What one level makes of the example page.
struct LevelResult {
  std::vector<std::string> features;  // per character, exact reading's boxes
  std::vector<std::string> filterMaps;
  std::map<int, std::string> outputs;  // exact reading
  PageResult exact, adaptive;
};

class KernelLevelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_EQ(LoadPage(kData + "/example.bmp", page, error), 0) << error;
    BinarisePage(page);
  }
  static ImportedPage page;

  LevelResult ReadAt(KernelLevel level) {
    test::KernelLevelScope scope(level);
    const PageView view =
        PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
    LevelResult r;
    CRecognizer exact, adaptive;
    std::string error;
    EXPECT_EQ(exact.LoadWeights(kData + "/weights.nn", &error, nullptr), 0) << error;
    EXPECT_EQ(adaptive.LoadWeightsFor(Reading::kAdaptive, kData + "/adaptive.nn", &error, nullptr),
              0)
        << error;
    COutputsSeen seen;
    r.exact = exact.Read(view, page.threshold, &seen);
    r.outputs = std::move(seen.bits);
    r.adaptive = adaptive.Read(view, page.threshold, nullptr, ReadOptions{Reading::kAdaptive});
    CCharacterInput input;
    std::vector<double> features(static_cast<size_t>(input.FeatureCount()));
    for (const CharacterResult& c : r.exact.characters) {
      EXPECT_EQ(input.SetBox(view, c.box, page.threshold), CharacterStep::kNone);
      EXPECT_EQ(input.GetFeatures(features), CharacterStep::kNone);
      r.features.push_back(Bits(features));
      std::string maps;
      for (int t = 1; t <= 3; ++t) {
        const auto m = input.Image().FilterMap(t);
        maps.append(reinterpret_cast<const char*>(m.data()), m.size_bytes());
      }
      r.filterMaps.push_back(std::move(maps));
    }
    return r;
  }
};

ImportedPage KernelLevelsTest::page;

TEST_F(KernelLevelsTest, EveryLevelGivesTheBaselinesBitsOnTheExamplePage) {
  const LevelResult base = ReadAt(KernelLevel::kBaseline);
  ASSERT_TRUE(base.exact.Ok()) << base.exact.reason;
  ASSERT_TRUE(base.adaptive.Ok()) << base.adaptive.reason;
  ASSERT_GT(base.features.size(), 500u);
  ASSERT_EQ(base.outputs.size(), base.exact.characters.size());
  for (const KernelLevel level : test::KernelLevels()) {
    if (level == KernelLevel::kBaseline) continue;
    SCOPED_TRACE(std::string(KernelLevelName(level)));
    const LevelResult r = ReadAt(level);
    ASSERT_EQ(r.features.size(), base.features.size());
    for (size_t k = 0; k < base.features.size(); ++k) {
      ASSERT_EQ(r.filterMaps[k], base.filterMaps[k]) << "filter maps of character " << k + 1;
      ASSERT_EQ(r.features[k], base.features[k]) << "features of character " << k + 1;
    }
    for (const auto& [k, bits] : base.outputs)
      ASSERT_EQ(r.outputs.at(k), bits) << "network outputs of character " << k;
    EXPECT_EQ(r.exact.Text(), base.exact.Text());
    EXPECT_TRUE(r.exact.characters == base.exact.characters);
    EXPECT_EQ(r.adaptive.Text(), base.adaptive.Text());
    EXPECT_TRUE(r.adaptive.characters == base.adaptive.characters);
  }
}

TEST(KernelLevelTest, TheEnvironmentCapsTheStartingLevel) {
  const KernelLevel best = BestKernelLevel();
  const struct {
    const char* asked;
    KernelLevel level;
  } cases[] = {
      {nullptr, best},
      {"sse2", KernelLevel::kBaseline},
      {"avx2", std::min(KernelLevel::kAvx2, best)},
      {"avx512", best},
      {"AVX2", best},  // names are lower case
      {"", best},
      {"avx", best},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StartKernelLevel(c.asked), c.level) << (c.asked ? c.asked : "(unset)");
  for (const KernelLevel level : test::KernelLevels())
    EXPECT_EQ(KernelLevelNamed(KernelLevelName(level)), level);
}

TEST(KernelLevelTest, SetKernelLevelNeverExceedsTheCpu) {
  SetKernelLevel(KernelLevel::kAvx512);
  EXPECT_EQ(CurrentKernelLevel(), BestKernelLevel());
  SetKernelLevel(KernelLevel::kBaseline);
  EXPECT_EQ(CurrentKernelLevel(), KernelLevel::kBaseline);
  SetKernelLevel(BestKernelLevel());
}

}  // namespace
}  // namespace lumiro
