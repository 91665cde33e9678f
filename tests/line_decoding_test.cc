// Tests of the decoders: best path (runs merged, blanks dropped, a blank
// between two runs of one class keeping both, each character's frames and
// confidence), a text's alignment to the frames, and the beam search with
// the lexicon (a word out of it read only when the image says so clearly).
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

TEST(LineDecodingTest, RunnerUpIsTheBestOtherClassNeverTheBlank) {
  LineScores s = Frames({0, 2, 0});
  s.scores[static_cast<size_t>(1 * s.outputs + 0)] = 9.0f;  // the blank close behind
  s.scores[static_cast<size_t>(1 * s.outputs + 3)] = 4.0f;  // then "o"
  const DecodedLine line = BestPath(s, kClasses);
  ASSERT_EQ(line.characters.size(), 1u);
  EXPECT_EQ(line.characters[0].runnerUp, 3);
  EXPECT_GT(line.characters[0].confidence, line.characters[0].runnerUpConfidence);
  EXPECT_NEAR(line.characters[0].runnerUpConfidence,
              std::exp(4.0) / (std::exp(10.0) + std::exp(9.0) + std::exp(4.0) + 2.0), 1e-9);
}

TEST(LineDecodingTest, AlignPlacesEachLabelOnItsFrames) {
  const struct {
    std::vector<int> best;    // the frames' best classes
    std::vector<int> labels;  // the text aligned
    std::vector<std::pair<int, int>> frames;  // each character's first and last frame
  } cases[] = {
      {{0, 2, 2, 0, 3, 0}, {2, 3}, {{1, 2}, {4, 4}}},
      {{2, 0, 2}, {2, 2}, {{0, 0}, {2, 2}}},           // a doubled letter needs the blank
      {{3, 3, 2, 2}, {3, 2}, {{0, 1}, {2, 3}}},        // two classes touch without one
      {{0, 3, 0, 0}, {2, 3}, {{0, 0}, {1, 1}}},        // a label the frames do not show still gets one
  };
  for (const auto& c : cases) {
    const DecodedLine line = Align(Frames(c.best), kClasses, c.labels);
    ASSERT_EQ(line.characters.size(), c.labels.size());
    for (size_t k = 0; k < c.labels.size(); ++k) {
      EXPECT_EQ(line.characters[k].cls, c.labels[k]);
      EXPECT_EQ(line.characters[k].firstFrame, c.frames[k].first) << k;
      EXPECT_EQ(line.characters[k].lastFrame, c.frames[k].second) << k;
    }
  }
  // Too few frames for the text (a doubled letter in two frames), a class
  // out of range, no text: nothing.
  EXPECT_TRUE(Align(Frames({2, 2}), kClasses, {2, 2}).characters.empty());
  EXPECT_TRUE(Align(Frames({2, 2}), kClasses, {9}).characters.empty());
  EXPECT_TRUE(Align(Frames({2, 2}), kClasses, {}).characters.empty());
}

TEST(LineDecodingTest, WordsOutOfTheLexicon) {
  const struct {
    const char* word;
    bool out;
  } cases[] = {
      {"the", false},       {"The", false},     {"tbe", true},         {"\u201Cthe,\u201D", false},
      {"(tbe).", true},     {"a", false},       {"3rd", false},        {"x2b", false},
      {"well-known", false}, {"well-knwn", true}, {"we've", false},   {"caf\u00E9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(OutOfLexicon(c.word), c.out) << c.word;
}

// Classes for a line of letters, and frames that show `text` one letter a
// frame with a blank between, the letter at `unsure` as `other` nearly as
// much (by `margin`, in log units).
const std::vector<std::string> kLetters = {"", " ", "b", "e", "h", "t", "q"};

LineScores Spelled(const std::string& text, size_t unsure, char other, float margin) {
  const auto cls = [](char c) {
    for (size_t k = 2; k < kLetters.size(); ++k)
      if (kLetters[k][0] == c) return static_cast<int>(k);
    return 1;  // the space
  };
  LineScores s;
  s.outputs = static_cast<int>(kLetters.size());
  s.frames = static_cast<int>(2 * text.size() + 1);
  s.scores.assign(static_cast<size_t>(s.frames * s.outputs), 0.0f);
  for (int t = 0; t < s.frames; ++t) {
    float* f = s.scores.data() + static_cast<size_t>(t * s.outputs);
    if (t % 2 == 0) {
      f[0] = 12.0f;
      continue;
    }
    const size_t k = static_cast<size_t>(t / 2);
    f[cls(text[k])] = 12.0f;
    if (k == unsure) f[cls(other)] = 12.0f - margin;
  }
  return s;
}

TEST(LineDecodingTest, BeamSearchTakesTheLexiconsWordOnlyWhenTheImageAllowsIt) {
  const struct {
    float margin;      // how much surer the image is of "b" than of "h"
    const char* text;  // what the beam reads
  } cases[] = {
      {0.5f, "tbe the"},  // a close call: the word
      {1.0f, "tbe the"},
      {6.0f, "tbe tbe"},  // the image is sure: kept as read
  };
  for (const auto& c : cases) {
    // The first word's "b" is sure; the second's is "b" or, by margin, "h".
    const LineScores s = Spelled("tbe tbe", 5, 'h', c.margin);
    EXPECT_EQ(BestPath(s, kLetters).text, "tbe tbe");
    const DecodedLine beam = BeamSearch(s, kLetters);
    EXPECT_EQ(beam.text, c.text) << c.margin;
    ASSERT_EQ(beam.characters.size(), 7u);
    // Aligned: the letter of frame 2k + 1.
    for (size_t k = 0; k < 7; ++k) EXPECT_EQ(beam.characters[k].firstFrame, 2 * static_cast<int>(k) + 1);
  }
  // Without a word to prefer (no letter of the lexicon's in the other
  // spelling), the beam reads what the best path reads.
  const LineScores q = Spelled("qq tbe", 0, 'b', 0.5f);
  EXPECT_EQ(BeamSearch(q, kLetters).text, BestPath(q, kLetters).text);
}

}  // namespace
}  // namespace lumiro
