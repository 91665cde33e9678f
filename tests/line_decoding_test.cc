// Tests of best-path decoding: runs merged, blanks dropped, a blank between
// two runs of one class keeping both, each character's frames and
// confidence.
#include "engine/lines/line_decoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lumiro {
namespace {

const std::vector<std::string> kClasses = {"", " ", "l", "o", "\u2019"};

// Scores whose best class in frame t is best[t], the others far below.
LineScores Frames(const std::vector<int>& best, float margin = 10.0f) {
  LineScores s;
  s.frames = static_cast<int>(best.size());
  s.outputs = static_cast<int>(kClasses.size());
  s.scores.assign(static_cast<size_t>(s.frames * s.outputs), 0.0f);
  for (int t = 0; t < s.frames; ++t) s.scores[static_cast<size_t>(t * s.outputs + best[t])] = margin;
  return s;
}

TEST(LineDecodingTest, BestPathMergesRunsAndDropsBlanks) {
  const struct {
    std::vector<int> best;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{0, 0, 0}, ""},
      {{2, 2, 2}, "l"},                    // one run, one character
      {{2, 2, 0, 2}, "ll"},                // a blank between keeps both
      {{0, 3, 3, 2, 0, 1, 4, 4, 0}, "ol \u2019"},
  };
  for (const auto& c : cases) EXPECT_EQ(BestPath(Frames(c.best), kClasses).text, c.text);
}

TEST(LineDecodingTest, CharactersKeepTheirFramesAndConfidence) {
  LineScores s = Frames({0, 3, 3, 3, 0, 0, 2, 0});
  // Frame 2 is the "o"'s surest: its scores alone stand far apart.
  s.scores[static_cast<size_t>(2 * s.outputs + 3)] = 30.0f;
  const DecodedLine line = BestPath(s, kClasses);
  ASSERT_EQ(line.characters.size(), 2u);
  EXPECT_EQ(line.characters[0].cls, 3);
  EXPECT_EQ(line.characters[0].firstFrame, 1);
  EXPECT_EQ(line.characters[0].lastFrame, 3);
  EXPECT_NEAR(line.characters[0].confidence, 1.0 / (1.0 + 4.0 * std::exp(-30.0)), 1e-12);
  EXPECT_EQ(line.characters[1].firstFrame, 6);
  EXPECT_EQ(line.characters[1].lastFrame, 6);
  EXPECT_NEAR(line.characters[1].confidence, 1.0 / (1.0 + 4.0 * std::exp(-10.0)), 1e-12);

  // Scores of another width than the classes decode as nothing.
  LineScores other = Frames({2, 2});
  other.outputs = 4;
  other.frames = 2;
  other.scores.resize(8);
  EXPECT_TRUE(BestPath(other, kClasses).characters.empty());
}

}  // namespace
}  // namespace lumiro
