// Tests of the engine's core: the page result of a read (texts, boxes,
// lines, winners, runners-up and rules), failures with their character and
// step, cancellation, the import's threshold in the bitmaps, and two pages
// read at once on two threads.
#include "engine/core/ranking.h"
#include "engine/recognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "io/bmp_import.h"
#include "engine/core/shipped_networks.h"
#include "engine/recognize_text.h"
#include "io/text_image_file.h"
#include "tests/recording_platform.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

const std::string kData = LUMIRO_SOURCE_DATA_DIR;

// Weights of a network whose outputs are the logistic of `bias` per class
// (every weight 0), so every character reads the same.
std::string BiasWeights(const std::vector<std::pair<char, double>>& biases) {
  std::string s = "336 205 75\n";
  for (int h = 0; h < 205; ++h) {
    for (int i = 0; i <= 336; ++i) s += "0 ";
    s += "\n";
  }
  for (int o = 0; o < 75; ++o) {
    for (int h = 0; h < 205; ++h) s += "0 ";
    double b = -4.0;
    for (const auto& [c, v] : biases)
      if (c - '0' == o) b = v;
    s += std::to_string(b) + "\n";
  }
  return s;
}

double Logistic(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// A page in memory: rows of '#' (level 0), '.' (255) and digits d (level
// 30 * d), as the import makes it.
struct ArtPage {
  int rows = 0, cols = 0;
  std::vector<int32_t> pixels;
  explicit ArtPage(const std::vector<std::string>& art)
      : rows(static_cast<int>(art.size())), cols(static_cast<int>(art[0].size())) {
    for (const std::string& line : art)
      for (char c : line) pixels.push_back(c == '#' ? 0 : c == '.' ? 255 : 30 * (c - '0'));
  }
  PageView View() const { return PageView::Of(std::span<const int32_t>(pixels), rows, cols); }
};

// Art of `rows` x `cols` background with filled rectangles.
std::vector<std::string> Boxes(int rows, int cols,
                               std::initializer_list<std::array<int, 4>> boxes,
                               char ink = '#') {
  std::vector<std::string> art(static_cast<size_t>(rows), std::string(static_cast<size_t>(cols), '.'));
  for (const auto& [top, left, height, width] : boxes)
    for (int r = top; r < top + height; ++r)
      for (int c = left; c < left + width; ++c) art[static_cast<size_t>(r)][static_cast<size_t>(c)] = ink;
  return art;
}

class RecognizerTest : public ::testing::Test {
 protected:
  CRecognizer Loaded(const std::string& weightsText) {
    test::WriteFile(dir.File("w.nn"), weightsText);
    CRecognizer r;
    std::string error;
    EXPECT_EQ(r.LoadWeights(dir.File("w.nn"), &error, nullptr), 0) << error;
    return r;
  }
  test::TempDir dir;
};

TEST_F(RecognizerTest, EveryCharacterWithItsBoxLineClassesAndRule) {
  const CRecognizer reader = Loaded(BiasWeights({{'l', 3.0}, {'a', 2.0}}));
  // Line 1: a stem, a 5 x 5 dot right after it (far enough below to be its
  // own component), then after a gap a comma-sized box.  Line 2: a stem.
  const ArtPage page(Boxes(120, 120, {{10, 10, 30, 4}, {34, 16, 5, 5}, {25, 60, 10, 4},
                                      {80, 10, 30, 4}}));
  const PageResult r = reader.Read(page.View(), 0);
  ASSERT_TRUE(r.Ok()) << r.reason;
  ASSERT_EQ(r.characters.size(), 4u);
  // No space after the "i": its dot lies in the four columns after the stem.
  EXPECT_EQ(r.Text(), "i, \nl \n\n\n\n");
  EXPECT_EQ(r.lineCount, 2);

  const CharacterResult& stem = r.characters[0];
  EXPECT_EQ(stem.text, "i");
  EXPECT_EQ(stem.character, 'i');
  EXPECT_EQ(stem.box, (ComponentBox{10, 39, 10, 13}));
  EXPECT_EQ(stem.line, 0);
  EXPECT_EQ(stem.winner, 'l' - '0');
  EXPECT_EQ(stem.winnerValue, Logistic(3.0));
  EXPECT_EQ(stem.runnerUp, 'a' - '0');
  EXPECT_EQ(stem.runnerUpValue, Logistic(2.0));
  EXPECT_EQ(stem.rule, Rule::kDotted);
  EXPECT_FALSE(stem.merged);

  const CharacterResult& dot = r.characters[1];
  EXPECT_EQ(dot.text, "");
  EXPECT_TRUE(dot.merged);
  EXPECT_EQ(dot.character, '.');
  EXPECT_EQ(dot.rule, Rule::kFullStopSize);
  EXPECT_EQ(dot.box, (ComponentBox{34, 38, 16, 20}));

  EXPECT_EQ(r.characters[2].text, ", \n");
  EXPECT_EQ(r.characters[2].rule, Rule::kCommaSize);
  EXPECT_EQ(r.characters[2].line, 0);
  EXPECT_EQ(r.characters[3].text, "l \n");
  EXPECT_EQ(r.characters[3].rule, Rule::kNone);
  EXPECT_EQ(r.characters[3].line, 1);
}

// What a read that fails says, and that it keeps no characters.
TEST_F(RecognizerTest, FailuresNameTheCharacterAndTheStep) {
  const CRecognizer reader = Loaded(BiasWeights({{'a', 1.0}}));
  struct Row {
    const char* name;
    std::vector<std::string> art;
    int character;
    CharacterStep step;
    const char* reason;
  } const rows[] = {
      {"tooWide", Boxes(20, 200, {{2, 2, 5, 5}, {2, 20, 5, 129}}), 2, CharacterStep::kTooBig,
       "Character 2 too big..."},
      {"tooTall", Boxes(140, 20, {{2, 2, 5, 5}, {2, 12, 129, 3}}), 2, CharacterStep::kTooBig,
       "Character 2 too big..."},
  };
  for (const Row& row : rows) {
    const ArtPage page(row.art);
    const PageResult r = reader.Read(page.View(), 0);
    EXPECT_EQ(r.status, ReadStatus::kCharacterFailed) << row.name;
    EXPECT_EQ(r.character, row.character) << row.name;
    EXPECT_EQ(r.step, row.step) << row.name;
    EXPECT_EQ(r.reason, row.reason) << row.name;
    EXPECT_TRUE(r.characters.empty()) << row.name;
  }

  // A level outside 0..255 inside a box (text image files are not range
  // checked) fails the character's pixels.
  ArtPage odd(Boxes(20, 20, {{2, 2, 6, 6}}));
  odd.pixels[3 * 20 + 3] = 300;
  const PageResult r = reader.Read(odd.View(), 0);
  EXPECT_EQ(r.status, ReadStatus::kCharacterFailed);
  EXPECT_EQ(r.step, CharacterStep::kPixels);
  EXPECT_EQ(r.reason, "Error in setting gray level image...");

  // A component too large for separation.
  const ArtPage blot(Boxes(640, 640, {{1, 1, 629, 629}}));
  const PageResult s = reader.Read(blot.View(), 0);
  EXPECT_EQ(s.status, ReadStatus::kSeparationFailed);
  EXPECT_EQ(s.separation, SeparationStatus::kStackOverflow);
  EXPECT_EQ(s.reason, "Stack overflow, bailing out..");
}

// A component larger than any character fails the read, or with skipLarge
// is left out and listed while the rest of the page is read; the line break
// that followed it passes to the character before it.
TEST_F(RecognizerTest, LargeComponentsFailTheReadOrAreSkipped) {
  const CRecognizer reader = Loaded(BiasWeights({{'l', 1.0}}));
  // A stem reaching down beside an underline (3 x 156) that starts right of
  // it, so both share a line and the underline ends it; a stem on a second
  // line.
  const ArtPage page(Boxes(120, 200, {{10, 4, 36, 4}, {42, 9, 3, 156}, {80, 10, 30, 4}}));
  const PageResult failed = reader.Read(page.View(), 0);
  EXPECT_EQ(failed.status, ReadStatus::kCharacterFailed);
  EXPECT_EQ(failed.reason, "Character 2 too big...");

  ReadOptions options;
  options.skipLarge = true;
  const PageResult r = reader.Read(page.View(), 0, nullptr, options);
  ASSERT_TRUE(r.Ok()) << r.reason;
  EXPECT_EQ(r.skipped, (std::vector<ComponentBox>{{42, 44, 9, 164}}));
  ASSERT_EQ(r.characters.size(), 2u);
  EXPECT_EQ(r.characters[0].text, "l\n");
  EXPECT_EQ(r.characters[1].text, "l \n");
  EXPECT_EQ(r.characters[1].line, 1);
}

TEST_F(RecognizerTest, ObserverSeesEveryCharacterAndCanCancel) {
  const CRecognizer reader = Loaded(BiasWeights({{'a', 1.0}}));
  const ArtPage page(Boxes(20, 60, {{2, 2, 7, 7}, {2, 20, 7, 7}, {2, 40, 7, 7}}));
  struct Recorder : CReadObserver {
    std::vector<std::string> calls;
    int cancelAt = 0;
    void OnSeparated() override { calls.push_back("separated"); }
    void OnBitmap(int k) override { calls.push_back("bitmap " + std::to_string(k)); }
    void OnFeatures(int k) override { calls.push_back("features " + std::to_string(k)); }
    void OnEvaluated(int first, int last) override {
      calls.push_back("evaluated " + std::to_string(first) + "-" + std::to_string(last));
    }
    void OnOutputs(int k, std::span<const double> outputs) override {
      calls.push_back("outputs " + std::to_string(k) + " " + std::to_string(outputs.size()));
    }
    bool Cancelled() override { return cancelAt > 0 && ++asked >= cancelAt; }
    int asked = 0;
  } all, cancel;
  ASSERT_TRUE(reader.Read(page.View(), 0, &all).Ok());
  EXPECT_EQ(all.calls, (std::vector<std::string>{"separated", "features 1", "features 2",
                                                 "features 3", "evaluated 1-3", "bitmap 1",
                                                 "outputs 1 75", "bitmap 2", "outputs 2 75",
                                                 "bitmap 3", "outputs 3 75"}));
  cancel.cancelAt = 2;  // asked before the second character
  const PageResult r = reader.Read(page.View(), 0, &cancel);
  EXPECT_EQ(r.status, ReadStatus::kCancelled);
  EXPECT_EQ(r.character, 2);
  EXPECT_TRUE(r.characters.empty());
}

// The bitmaps are built with the import's threshold, not separation's:
// grey inside a box is background at threshold 0 and ink at 150, and the
// outputs are those of a character image built with that threshold.
TEST_F(RecognizerTest, BitmapsUseTheImportThreshold) {
  CRecognizer reader;
  ASSERT_EQ(reader.LoadWeights(kData + "/weights.nn", nullptr, nullptr), 0);
  // Level-0 ink on the box's edges makes the box; level 120 fills the
  // middle.
  std::vector<std::string> art = Boxes(40, 40, {{5, 5, 24, 3}, {5, 5, 3, 18}, {26, 5, 3, 18}});
  for (int r = 9; r < 25; ++r)
    for (int c = 10; c < 20; ++c) art[static_cast<size_t>(r)][static_cast<size_t>(c)] = '4';
  const ArtPage page(art);
  struct Outputs : CReadObserver {
    std::vector<double> values;
    void OnOutputs(int, std::span<const double> o) override { values.assign(o.begin(), o.end()); }
  };
  for (const int threshold : {0, 150}) {
    Outputs seen;
    ASSERT_TRUE(reader.Read(page.View(), threshold, &seen).Ok());
    // The same character through the character image and the network.
    std::vector<int32_t> box;
    for (int r = 5; r <= 28; ++r)
      for (int c = 5; c <= 22; ++c) box.push_back(page.pixels[static_cast<size_t>(r * 40 + c)]);
    CCharImage image(box, 24, 18);
    ASSERT_EQ(image.BuildBitmap(threshold), 0);
    ASSERT_EQ(image.ExtractFeatures(), 0);
    std::vector<double> features(kFeatureCount), expected(kClassCount);
    ASSERT_EQ(image.GetFeatures(features), 0);
    CNeuralNet net(reader.Network());
    net.Forward(features);
    net.GetOutputs(expected);
    EXPECT_EQ(seen.values, expected) << "threshold " << threshold;
  }
  Outputs at0, at150;
  reader.Read(page.View(), 0, &at0);
  reader.Read(page.View(), 150, &at150);
  EXPECT_NE(at0.values, at150.values);
}

// The shipped example page read three ways gives one text: the core, the
// described run from the page in memory, and the described run from the
// text image file the import writes.
TEST_F(RecognizerTest, CoreAndDescribedRunAgreeOnTheExamplePage) {
  ImportedPage page;
  std::string error;
  ASSERT_EQ(LoadPage(kData + "/example.bmp", page, error), 0) << error;
  BinarisePage(page);
  const PageView view = PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
  CRecognizer reader;
  ASSERT_EQ(reader.LoadWeights(kData + "/weights.nn", nullptr, nullptr), 0);
  const PageResult r = reader.Read(view, page.threshold);
  ASSERT_TRUE(r.Ok()) << r.reason;

  SetDiagnosticStream(nullptr);
  CNullProgress progress;
  ASSERT_EQ(RecognizePage(view, kData + "/weights.nn", page.threshold, progress,
                          ResultTarget{dir.File("memory.txt")}),
            kRunOk);
  int threshold = -1;
  ASSERT_EQ(ImportBmp(kData + "/example.bmp", dir.path().string(), &threshold, &error), 0);
  EXPECT_EQ(threshold, page.threshold);
  ASSERT_EQ(RecognizeText(dir.File("charx.txt"), kData + "/weights.nn", threshold, progress,
                          ResultTarget{dir.File("file.txt")}),
            kRunOk);
  SetDiagnosticStream(stdout);
  EXPECT_EQ(test::ReadFile(dir.File("memory.txt")), r.Text());
  EXPECT_EQ(test::ReadFile(dir.File("file.txt")), r.Text());

  // Lines follow the text's line breaks; boxes lie on the page.
  int line = 0;
  for (const CharacterResult& c : r.characters) {
    EXPECT_EQ(c.line, line);
    if (c.text.find('\n') != std::string::npos) ++line;
    EXPECT_TRUE(c.box.top >= 0 && c.box.bottom < page.height && c.box.left >= 0 &&
                c.box.right < page.width);
    EXPECT_NE(c.runnerUp, c.winner);
    EXPECT_LE(c.runnerUpValue, c.winnerValue);
    if (c.rule == Rule::kNone && !c.merged) EXPECT_EQ(c.character, ClassCharacter(c.winner));
  }
  EXPECT_EQ(line, r.lineCount);
}

// Two pages read at the same time, with one shared recognizer and through
// the described run, give exactly what they give one after the other.  Run
// under ThreadSanitizer by `./test.sh --threads`.
TEST(ThreadedReadTest, TwoPagesAtOnceGiveTheirResultsAlone) {
  ImportedPage full;
  std::string error;
  ASSERT_EQ(LoadPage(kData + "/example.bmp", full, error), 0) << error;
  BinarisePage(full);
  // The second page: the example's lower half.
  const int half = full.height / 2 / 16 * 16;
  const std::vector<uint8_t> lower(full.grey.begin() + static_cast<ptrdiff_t>(half) * full.width,
                                   full.grey.end());
  const PageView a = PageView::Of(std::span<const uint8_t>(full.grey), full.height, full.width);
  const PageView b = PageView::Of(std::span<const uint8_t>(lower), full.height - half, full.width);
  const std::string weights = kData + "/weights.nn";
  CRecognizer reader;
  ASSERT_EQ(reader.LoadWeights(weights, nullptr, nullptr), 0);
  SetDiagnosticStream(nullptr);

  // Alone, one after the other.
  const PageResult aloneA = reader.Read(a, full.threshold);
  const PageResult aloneB = reader.Read(b, full.threshold);
  ASSERT_TRUE(aloneA.Ok() && aloneB.Ok());
  ASSERT_NE(aloneA.Text(), aloneB.Text());
  auto runText = [&](const PageView& page) {
    std::FILE* f = std::tmpfile();
    CNullProgress progress;
    const int status = RecognizePage(page, weights, full.threshold, progress, ResultTarget{"", f});
    std::string text(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return status == kRunOk ? text : "status " + std::to_string(status);
  };

  // At once, each thread reading its page with the shared recognizer, then
  // through the described run.
  PageResult atOnceA, atOnceB;
  std::string runA, runB;
  std::thread ta([&] {
    atOnceA = reader.Read(a, full.threshold);
    runA = runText(a);
  });
  std::thread tb([&] {
    atOnceB = reader.Read(b, full.threshold);
    runB = runText(b);
  });
  ta.join();
  tb.join();
  SetDiagnosticStream(stdout);
  EXPECT_EQ(atOnceA.characters, aloneA.characters);
  EXPECT_EQ(atOnceB.characters, aloneB.characters);
  EXPECT_EQ(runA, aloneA.Text());
  EXPECT_EQ(runB, aloneB.Text());
}

// Which network a reading uses, in a directory of networks: exact reading
// the recognition network; adaptive reading its own where it is there, the
// recognition network where it is not.
TEST(NetworkFileForTest, EachReadingItsNetwork) {
  test::TempDir dir;
  const std::string weights = dir.File("weights.nn"), adaptive = dir.File("adaptive.nn");
  EXPECT_EQ(NetworkFileFor(Reading::kExact, dir.path().string()), weights);
  EXPECT_EQ(NetworkFileFor(Reading::kAdaptive, dir.path().string()), weights);
  test::WriteFile(adaptive, "");
  EXPECT_EQ(NetworkFileFor(Reading::kExact, dir.path().string()), weights);
  EXPECT_EQ(NetworkFileFor(Reading::kAdaptive, dir.path().string()), adaptive);
  // The shipped ones: beside the running program's directory.
  EXPECT_EQ(DefaultWeightsPath(false), ShippedWeightsPath());
  EXPECT_EQ(ShippedWeightsPath(), NetworkFileFor(Reading::kExact, ShippedNetworksDirectory()));
}

}  // namespace
}  // namespace lumiro
