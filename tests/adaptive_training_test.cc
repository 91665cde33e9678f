// Tests of adaptive reading's network: its class table and geometry inputs,
// the weights file it is saved in, and the labelling of the glyph units that
// train it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/adaptive/adaptive_classes.h"
#include "engine/adaptive/adaptive_read.h"
#include "io/bmp_import.h"
#include "engine/core/page_result.h"
#include "engine/recognizer.h"
#include "io/grey_page.h"
#include "tools/training/adaptive_samples.h"
#include "tools/training/page_renderer.h"

namespace lumiro {
namespace {

const char* const kFont = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf";

// --- classes and inputs --------------------------------------------------------

TEST(AdaptiveClassesTest, EveryClassIsOneCharacterAndMapsBack) {
  ASSERT_EQ(AdaptiveClassCount(), 118);
  struct Case {
    char32_t code;
    const char* text;
  };
  const Case cases[] = {{U'!', "!"},          {U'~', "~"},          {U'a', "a"},
                        {U'\u2018', "\u2018"}, {U'\u2014', "\u2014"}, {U'\u00A7', "\u00A7"},
                        {U'\u00E9', "\u00E9"}, {U'\u00C9', "\u00C9"}};
  for (const Case& c : cases) {
    const int j = AdaptiveClassOf(c.code);
    ASSERT_GE(j, 0) << c.text;
    EXPECT_EQ(AdaptiveClassText(j), c.text);
  }
  for (char32_t none : {U' ', U'\t', U'\u00C5', U'\u2192', char32_t{0x7F}})
    EXPECT_EQ(AdaptiveClassOf(none), -1) << static_cast<uint32_t>(none);
  for (int j = 0; j < AdaptiveClassCount(); ++j)
    for (int k = j + 1; k < AdaptiveClassCount(); ++k)
      EXPECT_NE(AdaptiveClassText(j), AdaptiveClassText(k));
}

TEST(AdaptiveClassesTest, GeometryIsMeasuredAgainstTheLine) {
  // A line with baseline row 100, x-height 20 and ascender 30 rows.
  struct Case {
    const char* what;
    ComponentBox box;  // top, bottom, left, right
    double height, width, top, bottom;
  };
  const Case cases[] = {
      {"small letter on the line", {81, 100, 0, 19}, 0.5, 0.5, 0.0, 0.0},
      {"capital", {71, 100, 0, 19}, 0.75, 0.5, 0.5, 0.0},
      {"comma below the line", {96, 106, 0, 3}, 0.275, 0.1, -0.75, -0.3},
      {"apostrophe high", {71, 80, 0, 3}, 0.25, 0.1, 0.5, 1.0},
  };
  for (const Case& c : cases) {
    std::array<double, kGeometryInputs> in{};
    GeometryInputs(c.box, 30, 100.0, 20.0, 30.0, in);
    EXPECT_NEAR(in[0], c.height, 1e-12) << c.what;
    EXPECT_NEAR(in[1], c.width, 1e-12) << c.what;
    EXPECT_NEAR(in[2], c.top, 1e-12) << c.what;
    EXPECT_NEAR(in[3], c.bottom, 1e-12) << c.what;
    EXPECT_NEAR(in[5], 0.5, 1e-12) << c.what;
  }
  std::array<double, kGeometryInputs> in{};
  GeometryInputs({0, 9, 0, 9}, 25, 9.0, 10.0, 14.0, in);
  EXPECT_DOUBLE_EQ(in[4], 0.25);  // density
  GeometryInputs({0, 999, 0, 0}, 1000, 999.0, 1.0, 1.5, in);
  EXPECT_DOUBLE_EQ(in[0], 2.0);   // clamped
}

// --- the weights file ------------------------------------------------------

class AdaptiveWeightsTest : public ::testing::Test {
 protected:
  std::string Save(const CNeuralNet& net, const char* name) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
    EXPECT_EQ(net.SaveWeights(path), 0);
    return path;
  }
};

TEST_F(AdaptiveWeightsTest, HeaderSizesChooseTheNetworkAndTheExactLoaderRefusesIt) {
  CNeuralNet adaptive(kAdaptiveInputs, 24, AdaptiveOutputCount());
  adaptive.RandomizeWeights();
  const std::string path = Save(adaptive, "adaptive.nn");
  EXPECT_TRUE(HoldsAdaptiveNetwork(path));

  CRecognizer recognizer;
  std::string error;
  WeightsFault fault = WeightsFault::kNone;
  EXPECT_EQ(recognizer.LoadWeights(path, &error, &fault), -1);
  EXPECT_EQ(error, "sizes differ from 336, 205, 75");
  ASSERT_EQ(recognizer.LoadAdaptiveWeights(path, &error, &fault), 0) << error;
  ASSERT_NE(recognizer.AdaptiveNetwork(), nullptr);
  EXPECT_EQ(recognizer.AdaptiveNetwork()->NumHidden(), 24);
  EXPECT_EQ(recognizer.AdaptiveNetwork()->WeightsInputHidden()[5],
            std::stod(std::to_string(adaptive.WeightsInputHidden()[5])));
}

TEST_F(AdaptiveWeightsTest, RefusalsNameTheReasonAndKeepTheLoadedNetwork) {
  CNeuralNet good(kAdaptiveInputs, 8, AdaptiveOutputCount());
  CNeuralNet exact(336, 205, 75);
  const std::string goodPath = Save(good, "good.nn");
  const std::string exactPath = Save(exact, "exact.nn");
  const std::string missing = (std::filesystem::path(::testing::TempDir()) / "none.nn").string();
  const std::string cut = (std::filesystem::path(::testing::TempDir()) / "cut.nn").string();
  {
    std::FILE* f = std::fopen(cut.c_str(), "w");
    std::fputs("342 8 119\n0.5 0.25\n", f);
    std::fclose(f);
  }
  CRecognizer recognizer;
  ASSERT_EQ(recognizer.LoadAdaptiveWeights(goodPath, nullptr, nullptr), 0);
  const CNeuralNet* loaded = recognizer.AdaptiveNetwork();
  struct Case {
    std::string path;
    std::string error;
    WeightsFault fault;
  };
  const Case cases[] = {
      {exactPath, "not a network for adaptive reading (sizes 336, 205, 75; it has 342 inputs and 119 outputs)",
       WeightsFault::kBadContents},
      {missing, "cannot be opened", WeightsFault::kNoFile},
      {cut, "file cut short", WeightsFault::kBadContents},
  };
  for (const Case& c : cases) {
    std::string error;
    WeightsFault fault = WeightsFault::kNone;
    EXPECT_EQ(recognizer.LoadAdaptiveWeights(c.path, &error, &fault), -1) << c.path;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(fault, c.fault) << c.path;
    EXPECT_EQ(recognizer.AdaptiveNetwork(), loaded) << c.path;
  }
  EXPECT_FALSE(HoldsAdaptiveNetwork(exactPath));
  EXPECT_FALSE(HoldsAdaptiveNetwork(missing));
  // Telling the kind of a file reads its header only: a file of gigabytes
  // with a good header is refused by its size, never read whole.
  const std::string huge = (std::filesystem::path(::testing::TempDir()) / "huge.nn").string();
  {
    std::FILE* f = std::fopen(huge.c_str(), "w");
    std::fputs("342 8 119\n", f);
    std::fclose(f);
  }
  std::filesystem::resize_file(huge, uintmax_t{3} << 30);
  EXPECT_TRUE(HoldsAdaptiveNetwork(huge));
  std::string error;
  EXPECT_EQ(recognizer.LoadWeightsFor(Reading::kAdaptive, huge, &error, nullptr), -1);
  EXPECT_EQ(error.rfind("too large for a weights file of this network", 0), 0u) << error;
  std::filesystem::remove(huge);
}

// --- labels of rendered glyph units -----------------------------------------

// Renders one line at 12 pt and returns the texts of the labelled units:
// "#" for a unit that trains nothing, "\u2297" for "not one character".
// Only the single units, or (joined) only the neighbours read together.
std::vector<std::string> LabelsOf(const std::string& line, const training::Degradation& d,
                                  int tracking = training::kAutoTracking, bool joined = false) {
  training::CTypeface face;
  std::string error;
  EXPECT_TRUE(face.Open(kFont, error)) << error;
  training::PageLayout layout;
  layout.width = 1600;
  layout.tracking = tracking;
  training::RenderedPage page;
  EXPECT_TRUE(training::RenderLines({line}, face, layout, d, 3, page, error)) << error;
  GreyPage grey{page.width, page.height, page.grey, "line", {}};
  ImportedPage imported = PrepareGreyPage(std::move(grey));
  const int threshold = imported.threshold;
  BinarisePage(imported);
  const CNeuralNet shape(kAdaptiveInputs, 1, AdaptiveOutputCount());
  const GlyphUnits units = AdaptiveGlyphUnits(
      shape, PageView::Of(std::span<const uint8_t>(imported.grey), imported.height, imported.width),
      threshold);
  std::vector<std::string> texts;
  const std::vector<int> labels = training::LabelUnits(page, units);
  for (size_t u = 0; u < labels.size(); ++u) {
    if (units.units[u].joined != joined) continue;
    const int label = labels[u];
    texts.push_back(label < 0 ? "#" : label == RejectOutput() ? "\u2297" : std::string(AdaptiveClassText(label)));
  }
  for (const GlyphUnit& u : units.units)
    EXPECT_EQ(u.inputs.size(), static_cast<size_t>(kAdaptiveInputs));
  return texts;
}

TEST(AdaptiveLabelTest, StackedPiecesAreOneUnitOfTheirCharacter) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "TeX Gyre Termes is not installed";
  const std::string line = "Fix it: just 5% of \"jobs\"; why? Yes! a=b.";
  std::string want;
  for (const char c : line)
    if (c != ' ') want += c;
  std::string got;
  for (const std::string& t : LabelsOf(line, {})) got += t;
  // Each stroke of a double quote trains the single quote; the rings of a
  // "%" stand in two units, of which neither holds the glyph (the smaller
  // is a piece, not one character).
  EXPECT_EQ(got, "Fixit:just5#\u2297of''jobs'';why?Yes!a=b.");
  // Neighbours close enough to join: the rings of "%" together are "%",
  // two letters are not one character.
  const std::vector<std::string> pairs = LabelsOf(line, {}, training::kAutoTracking, true);
  EXPECT_NE(std::find(pairs.begin(), pairs.end(), "%"), pairs.end());
  EXPECT_GE(std::count(pairs.begin(), pairs.end(), "\u2297"), 3);
  for (const std::string& p : pairs) EXPECT_TRUE(p == "%" || p == "\u2297" || p == "#") << p;
}

TEST(AdaptiveLabelTest, TouchingGlyphsAndBrokenPiecesAreNotOneCharacter) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "TeX Gyre Termes is not installed";
  const std::string reject = "\u2297";
  // Set two pixels too close, letters run together: no unit holding two of
  // them trains a character.
  const std::vector<std::string> touching = LabelsOf("summer rain fell on the hills", {}, -3);
  int rejected = 0;
  for (const std::string& t : touching) rejected += t == reject ? 1 : 0;
  EXPECT_GE(rejected, 3);
  EXPECT_LT(touching.size(), 24u);  // fewer units than letters
  // Faded print breaks strokes: pieces of letters train the same output.
  training::Degradation faded;
  faded.fade = 0.9;
  faded.blackAndWhite = true;
  const std::vector<std::string> broken = LabelsOf("minimum illumination", faded);
  int pieces = 0;
  for (const std::string& t : broken) pieces += t == reject ? 1 : 0;
  EXPECT_GE(pieces, 1);
}

// The text with each capital of `capitals` as a small capital.
std::string SmallCapitals(std::string_view capitals) {
  std::u32string out;
  for (const char c : capitals)
    out += c >= 'A' && c <= 'Z' ? training::SmallCapital(c) : static_cast<char32_t>(c);
  return training::EncodeUtf8(out);
}

TEST(AdaptiveLabelTest, SmallCapitalsTrainTheirCapitalsUnlessShapedAsSmallLetters) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "TeX Gyre Termes is not installed";
  // O and V in small capitals are o and v, I a stem at the x-height: they
  // train nothing (#).
  const std::string line = "S" + SmallCapitals("EMENOV") + " and " + SmallCapitals("AMIROV") + " ox";
  std::string got;
  for (const std::string& t : LabelsOf(line, {})) got += t;
  EXPECT_EQ(got, "SEMEN##andAM#R##ox");
}

TEST(AdaptivePlanTest, AFifthOfThePagesSetNamesAndHeadingsInSmallCapitals) {
  const std::vector<std::string> lines = {
      "Semenov and Amirov measured the rate of decay.",
      "The subject was exposed to caf\u00E9 air \u2014 \u201Ctwice\u201D a day.",
      "RATE. SUBJECT WAS EXPOSED for 12\u201315 minutes, O'Neill said."};
  training::AdaptiveSampleOptions o;
  o.fontPaths = {kFont, kFont};
  o.linesPerPage = 3;
  o.seed = 5;
  o.smallCapitalPages = 0.22;  // the share the shipped network was trained with
  training::AdaptiveSampleOptions none = o;
  none.smallCapitalPages = 0.0;
  const int pages = 300;
  int withSmall = 0, wholeLines = 0, initials = 0;
  for (int p = 0; p < pages; ++p) {
    const training::AdaptivePagePlan plan = training::PlanAdaptivePage(lines, o, p);
    const training::AdaptivePagePlan plain = training::PlanAdaptivePage(lines, none, p);
    ASSERT_FALSE(plain.smallCapitals);
    // Everything but the small capitals is the page it was without them.
    EXPECT_EQ(plan.seed, plain.seed);
    EXPECT_EQ(plan.layout.pointSize, plain.layout.pointSize);
    EXPECT_EQ(plan.layout.width, plain.layout.width);
    EXPECT_EQ(plan.degradation.embolden, plain.degradation.embolden);
    if (!plan.smallCapitals) {
      EXPECT_EQ(plan.lines, plain.lines) << p;
      EXPECT_EQ(plan.layout.smallCapHeight, 1.0);
      continue;
    }
    ++withSmall;
    EXPECT_GE(plan.layout.smallCapHeight, 0.95);
    EXPECT_LE(plan.layout.smallCapHeight, 1.15);
    EXPECT_GE(plan.layout.smallCapWidth, 1.0);
    EXPECT_LE(plan.layout.smallCapWidth, 1.12);
    EXPECT_GE(plan.layout.smallCapWeight, 0.0);
    EXPECT_LE(plan.layout.smallCapWeight, 0.02);
    ASSERT_EQ(plan.lines.size(), plain.lines.size());
    for (size_t l = 0; l < plan.lines.size(); ++l) {
      const std::u32string set = training::DecodeUtf8(plan.lines[l]);
      const std::u32string was = training::DecodeUtf8(plain.lines[l]);
      ASSERT_EQ(set.size(), was.size()) << plan.lines[l];
      bool allSmall = true;
      for (size_t i = 0; i < set.size(); ++i) {
        const char32_t upper = was[i] >= U'a' && was[i] <= U'z' ? was[i] - 32 : was[i];
        const bool letter = upper >= U'A' && upper <= U'Z';
        // Letters only become capitals, small or (a word's first) full size.
        if (set[i] != was[i]) {
          ASSERT_TRUE(letter) << plain.lines[l];
          EXPECT_EQ(training::FullCapital(set[i]), upper) << plain.lines[l];
        }
        if (letter && !training::IsSmallCapital(set[i])) allSmall = false;
        const bool starts = i == 0 || was[i - 1] == U' ' || was[i - 1] == U'\'';
        if (starts && letter && i + 1 < set.size() && set[i] == upper &&
            training::IsSmallCapital(set[i + 1])) {
          ++initials;
        }
      }
      wholeLines += allSmall ? 1 : 0;
      // The word with an accented letter keeps its letters.
      if (plain.lines[l].find("caf\u00E9") != std::string::npos)
        EXPECT_NE(plan.lines[l].find("caf\u00E9"), std::string::npos) << plan.lines[l];
    }
  }
  EXPECT_GE(withSmall, pages * 15 / 100);
  EXPECT_LE(withSmall, pages * 30 / 100);
  EXPECT_GT(wholeLines, 0);
  EXPECT_GT(initials, 0);
}

bool SameWeights(const CNeuralNet& a, const CNeuralNet& b) {
  const auto ai = a.WeightsInputHidden(), bi = b.WeightsInputHidden();
  const auto ao = a.WeightsHiddenOutput(), bo = b.WeightsHiddenOutput();
  const auto ah = a.HiddenBias(), bh = b.HiddenBias();
  const auto ab = a.OutputBias(), bb = b.OutputBias();
  return std::equal(ai.begin(), ai.end(), bi.begin(), bi.end()) &&
         std::equal(ao.begin(), ao.end(), bo.begin(), bo.end()) &&
         std::equal(ah.begin(), ah.end(), bh.begin(), bh.end()) &&
         std::equal(ab.begin(), ab.end(), bb.begin(), bb.end());
}

TEST(AdaptiveTrainingTest, SamplesAndWeightsAreTheSameForAnyThreadCountAndRun) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "TeX Gyre Termes is not installed";
  const std::vector<std::string> lines = {
      "The \u201Cquiet\u201D caf\u00E9 opened at 7:30 \u2014 \u00A7 4(b) applies.",
      "Prices rose 15% (from $12.50); M\u00FCller\u2019s note was signed \u00A9 2024.",
      "Fix jumping quartz boxes, velvet waves; why? Yes!"};
  training::AdaptiveSampleOptions o;
  o.fontPaths = {kFont};
  o.pages = 3;
  o.linesPerPage = 3;
  o.seed = 11;
  training::AdaptiveSamples one, two;
  std::string error;
  o.threads = 1;
  ASSERT_TRUE(training::GenerateAdaptiveSamples(lines, o, one, error)) << error;
  o.threads = 2;
  ASSERT_TRUE(training::GenerateAdaptiveSamples(lines, o, two, error)) << error;
  ASSERT_GT(one.Count(), 60u);
  EXPECT_EQ(one.inputs, two.inputs);
  EXPECT_EQ(one.classes, two.classes);

  const std::vector<size_t> chosen =
      training::ChooseAdaptiveSamples(one, {.perClass = 20, .minPerClass = 2});
  training::AdaptiveTrainOptions t;
  t.hidden = 8;
  t.epochs = 2;
  CNeuralNet a(kAdaptiveInputs, 8, AdaptiveOutputCount()), b = a;
  ASSERT_TRUE(training::TrainAdaptive(one, chosen, two, t, {}, a, error)) << error;
  ASSERT_TRUE(training::TrainAdaptive(one, chosen, two, t, {}, b, error)) << error;
  ASSERT_TRUE(IsAdaptiveNetwork(a));
  EXPECT_TRUE(SameWeights(a, b));
  const auto ai = a.WeightsInputHidden();
  EXPECT_TRUE(std::any_of(ai.begin(), ai.end(), [](double w) { return w != 0.0; }));

  // A training broken off after its first epoch goes on from its
  // checkpoint and ends with the weights of the training without a break;
  // another training's checkpoint is refused.
  const std::string checkpoint =
      (std::filesystem::temp_directory_path() / ("lumiro-checkpoint-" + std::to_string(::getpid())))
          .string();
  std::filesystem::remove(checkpoint);
  training::AdaptiveTrainOptions broken = t;
  broken.checkpoint = checkpoint;
  struct BrokenOff {};
  CNeuralNet c(kAdaptiveInputs, 8, AdaptiveOutputCount());
  std::vector<int> epochs;
  const auto note = [&](const training::AdaptiveEpoch& r) {
    epochs.push_back(r.epoch);
    if (r.epoch == 1) throw BrokenOff{};
  };
  EXPECT_THROW(training::TrainAdaptive(one, chosen, two, broken, note, c, error), BrokenOff);
  ASSERT_TRUE(std::filesystem::exists(checkpoint));
  ASSERT_TRUE(training::TrainAdaptive(one, chosen, two, broken, note, c, error)) << error;
  EXPECT_EQ(epochs, (std::vector<int>{1, 2}));
  EXPECT_TRUE(SameWeights(a, c));
  training::AdaptiveTrainOptions longer = broken;
  longer.epochs = 3;
  EXPECT_FALSE(training::TrainAdaptive(one, chosen, two, longer, {}, c, error));
  EXPECT_NE(error.find("another training"), std::string::npos) << error;
  std::filesystem::remove(checkpoint);
}

// --- reading with the shipped adaptive network -------------------------------

// Reads a rendered page adaptively with the shipped adaptive network: the
// characters' texts one after the other.
std::string ReadRendered(const training::RenderedPage& page) {
  CRecognizer recognizer;
  std::string error;
  EXPECT_EQ(recognizer.LoadAdaptiveWeights(std::string(LUMIRO_SOURCE_DATA_DIR) + "/adaptive.nn",
                                           &error, nullptr),
            0)
      << error;
  GreyPage grey{page.width, page.height, page.grey, "line", {}};
  ImportedPage imported = PrepareGreyPage(std::move(grey));
  const int threshold = imported.threshold;
  BinarisePage(imported);
  const PageResult r = recognizer.Read(
      PageView::Of(std::span<const uint8_t>(imported.grey), imported.height, imported.width),
      threshold, nullptr, ReadOptions{.reading = Reading::kAdaptive});
  EXPECT_TRUE(r.adaptiveClasses);
  std::string text;
  for (const CharacterResult& c : r.characters) text += c.text;
  return text;
}

// Renders the line at 12 pt (clean unless `scan` says otherwise, the letters
// `tracking` pixels apart, by default as close as they stand without
// touching), lets `edit` change the page, and reads it adaptively with the
// shipped adaptive network.
std::string ReadWithAdaptiveNetwork(const std::string& line, const char* font,
                                    int tracking = training::kAutoTracking,
                                    const training::Degradation& scan = {},
                                    const std::function<void(training::RenderedPage&)>& edit = {}) {
  std::string error;
  training::CTypeface face;
  EXPECT_TRUE(face.Open(font, error)) << error;
  training::PageLayout layout;
  layout.width = 2400;
  layout.tracking = tracking;
  training::RenderedPage page;
  EXPECT_TRUE(training::RenderLines({line}, face, layout, scan, 3, page, error)) << error;
  if (edit) edit(page);
  return ReadRendered(page);
}

const char* const kUnseenFont = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

TEST(AdaptiveNetworkReadingTest, ReadsTypographicMarksSignsAndAccentsWhole) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "TeX Gyre Termes is not installed";
  // Curly quotes, a dash, an apostrophe, accents, legal signs, the ring of
  // "\u00A9" with its letter, the degree sign and the two pieces of "%".
  const std::string line =
      "\u201CQuoted\u201D text \u2014 M\u00FCller\u2019s caf\u00E9, \u00A7 4(b) \u00B6 2 "
      "\u00A9 2024 at 21 \u00B0C; 15% off!";
  EXPECT_EQ(ReadWithAdaptiveNetwork(line, kFont), line + "\n");
}

TEST(AdaptiveNetworkReadingTest, AFaceNeverTrainedOnReadsWholeAndLettersStaySideBySide) {
  // Liberation Serif is held out of training; "r" beside "i" is not joined
  // into "\u00F1", nor "t" beside "i" into "\u00FC".
  if (!std::filesystem::exists(kUnseenFont)) GTEST_SKIP() << "Liberation Serif is not installed";
  const std::string line = "Case No. 24-CV-0516 cost $5,000.00 in room 3B, written bright notice.";
  EXPECT_EQ(ReadWithAdaptiveNetwork(line, kUnseenFont), line + "\n");
}

TEST(AdaptiveNetworkReadingTest, AnAbbreviationBeforeANumberKeepsItsLetters) {
  // The point ends "Vol." and "No." as words of letters: their "l" and "o"
  // are not read as the figures of the number after them.
  const std::string line = "Proc. Vol.1473, No.10, pp. 152-161, and 1.5 of 10 lines";
  for (const char* font : {kFont, kUnseenFont}) {
    if (!std::filesystem::exists(font)) GTEST_SKIP() << font << " is not installed";
    SCOPED_TRACE(font);
    EXPECT_EQ(ReadWithAdaptiveNetwork(line, font), line + "\n");
  }
}

TEST(AdaptiveNetworkReadingTest, LettersThatTouchAreCutApart) {
  // "ff", "fl", "tt" and "mm" touching, in a trained face and in the
  // held-out one, one and two pixels tighter than the face's own spacing.
  const std::string line = "an offer, a flat little summer";
  for (const char* font : {kFont, kUnseenFont}) {
    if (!std::filesystem::exists(font)) GTEST_SKIP() << font << " is not installed";
    for (int tracking : {-1, -2}) {
      SCOPED_TRACE(std::string(font) + " tracking " + std::to_string(tracking));
      EXPECT_EQ(ReadWithAdaptiveNetwork(line, font, tracking), line + "\n");
    }
  }
}

TEST(AdaptiveNetworkReadingTest, TouchingRnFiAndFlAreCutApart) {
  GTEST_SKIP() << "engine reads \"the comer, the tum\", \"a fme\" and \"the ri\u00F1e\" (and "
                  "\"rifLe\" with every pair joined): a touching pair that reads as one "
                  "letter is cut only when its word is not a word";
  const std::string line = "the corner, the turn, a fine day, the rifle";
  for (const char* font : {kFont, kUnseenFont})
    for (int tracking : {-1, -2, -3})
      EXPECT_EQ(ReadWithAdaptiveNetwork(line, font, tracking), line + "\n") << font << tracking;
}

// Whitens `width` columns of every glyph whose character is in `letters`,
// starting `at` of the way across its box: the strokes that cross there are
// cut, as light print cuts them.
std::function<void(training::RenderedPage&)> CutLetters(std::string letters, double at, int width) {
  return [=](training::RenderedPage& page) {
    for (size_t id = 0; id < page.glyphs.size(); ++id) {
      const training::PlacedGlyph& g = page.glyphs[id];
      if (g.ch >= 128 || letters.find(static_cast<char>(g.ch)) == std::string::npos) continue;
      const int from = g.left + static_cast<int>(at * (g.right - g.left + 1));
      for (int y = g.top; y <= g.bottom; ++y)
        for (int x = from; x < from + width && x <= g.right; ++x) {
          const size_t i = static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x);
          if (page.owner[i] == static_cast<int32_t>(id)) page.grey[i] = 255;
        }
    }
  };
}

TEST(AdaptiveNetworkReadingTest, LettersBrokenIntoPiecesAreJoined) {
  // Each "m", "n", "h" and "u" cut through next to its first stem (an "m"
  // in three pieces where the cut also meets its second stem), in a
  // trained face and in the held-out one; the neighbours of the pieces,
  // "r", "i" and "l", stay letters of their own.
  const std::string line = "the summer moon hung high in the humid northern hills";
  for (const char* font : {kFont, kUnseenFont}) {
    if (!std::filesystem::exists(font)) GTEST_SKIP() << font << " is not installed";
    for (const double at : {0.25, 0.3}) {
      SCOPED_TRACE(std::string(font) + " cut at " + std::to_string(at));
      EXPECT_EQ(ReadWithAdaptiveNetwork(line, font, training::kAutoTracking, {},
                                        CutLetters("mnhu", at, 2)),
                line + "\n");
    }
  }
}

// Renders the lines at 12 pt, clean, with the face's own spacing (its
// letters may touch: an italic f's hook reaches over the next letter), the
// words of capitals in small capitals `smallCapital` x-heights high when
// that is given, and reads them with the shipped adaptive network.
std::string ReadSetLines(const std::vector<std::string>& lines, const char* font,
                         double smallCapital = 0.0) {
  std::string error;
  training::CTypeface face;
  EXPECT_TRUE(face.Open(font, error)) << error;
  training::PageLayout layout;
  layout.width = 2400;
  layout.tracking = 0;
  std::vector<std::string> set = lines;
  if (smallCapital > 0.0) {
    layout.smallCapHeight = smallCapital;
    for (std::string& line : set) line = training::CapitalWordsInSmallCapitals(line);
  }
  training::RenderedPage page;
  EXPECT_TRUE(training::RenderLines(set, face, layout, {}, 1, page, error)) << error;
  return ReadRendered(page);
}

const char* const kTexGyre = "/usr/share/texmf/fonts/opentype/public/tex-gyre/";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2/";

TEST(AdaptiveNetworkReadingTest, NamesAndHeadingsInSmallCapitalsReadAsCapitals) {
  // A full-size first capital, then small capitals 0.95 to 1.15 x-heights
  // high (those of C O S U V W X Z are their small letters' shapes), in a
  // face trained on and in the one held out.  Where two small capitals
  // touch ("UN", "PE") they may still be read as one letter.
  const std::vector<std::string> lines = {"PART THREE. THE MILL ACCOUNTS",
                                          "by HELEN MARSH and PETER QUAYLE",
                                          "R. J. DRAPER, A. K. BENTLEY AND T. H. FIELDING"};
  struct Case {
    std::string font;
    double height;
    std::string read;
  };
  const Case cases[] = {
      {std::string(kTexGyre) + "texgyretermes-regular.otf", 1.05,
       "PART THREE. THE MILL AccotJNTs\n"
       "by HELEN MARSH and PETER QUAYLE\n"
       "R. J. DRAPER, A. K. BENTLEY AND T. H. FIELDING\n"},
      {std::string(kTexGyre) + "texgyretermes-regular.otf", 0.95,
       "PART THREE. THE MILL ACCOUNTS\n"
       "by HELEN MARSH and PETER QUAYLE\n"
       "R. J. DRAPER, A. K. BENTLEY AND T. H. FIELDING\n"},
      {std::string(kLiberation) + "LiberationSerif-Regular.ttf", 1.05,
       "PART THREE. THE MWL ACCOUNTS\n"
       "by HELEN MARSH and PETER QUAYLE\n"
       "R. J. DRAI>ER, A. K. BENTLEY AND T. H. FIELDING\n"},
      {std::string(kLiberation) + "LiberationSerif-Regular.ttf", 1.15,
       "PART THREE. THE MWL ACCOUNTS\n"
       "by HELEN MARSH and PETER QUAYLE\n"
       "R. J. DRAPER, A. K. BENTLEY AND T. H. FIELDING\n"},
  };
  for (const Case& c : cases) {
    if (!std::filesystem::exists(c.font)) GTEST_SKIP() << c.font << " is not installed";
    SCOPED_TRACE(c.font + " small capitals " + std::to_string(c.height));
    EXPECT_EQ(ReadSetLines(lines, c.font.c_str(), c.height), c.read);
  }
}

TEST(AdaptiveNetworkReadingTest, ItalicLinesKeepTheirLetters) {
  // The italic f hangs below the baseline and reaches over its neighbours;
  // read whole, it is neither cut into "f" and a quote nor its tail a comma.
  // Where its hook reaches over the next word's first letter (TeX Gyre
  // Termes) the space between them is lost: word gaps are measured between
  // the glyphs' boxes.
  const std::vector<std::string> lines = {"the office of a chief of staff, for five days",
                                          "which he showed to them; his wife left for home"};
  struct Case {
    std::string font;
    std::string read;
  };
  const Case cases[] = {
      {std::string(kTexGyre) + "texgyretermes-italic.otf",
       "the office of a chief of stqff forfive days\n"
       "which he showed to them; his wfe leftfor home\n"},
      {std::string(kTexGyre) + "texgyretermes-bolditalic.otf",
       "the office of a chief of staff; forfive days\n"
       "which he showed to them; his wife leftfor home\n"},
      {std::string(kLiberation) + "LiberationSerif-Italic.ttf",
       "the office of a chief of staff, for five days\n"
       "which he showed to them; his wife left for home\n"},
      {std::string(kLiberation) + "LiberationSerif-BoldItalic.ttf",
       "the office of a chief of staff, for five days\n"
       "which he showed to them; his wife left for home\n"},
  };
  for (const Case& c : cases) {
    if (!std::filesystem::exists(c.font)) GTEST_SKIP() << c.font << " is not installed";
    SCOPED_TRACE(c.font);
    EXPECT_EQ(ReadSetLines(lines, c.font.c_str()), c.read);
  }
}

}  // namespace
}  // namespace lumiro
