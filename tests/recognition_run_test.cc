// End-to-end tests of a recognition run: text image file and weights file
// in, text appended to the result file, with the statuses, messages and
// diagnostics of every failure along the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/recognize_text.h"
#include "tests/recording_platform.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

// A weights file for 336-205-75 whose outputs ignore the features: every
// weight is 0, so each output is f(bias); class `winner` gets bias 2.
std::string ConstantWeights(char winner, int inputs = 336, int hidden = 205, int outputs = 75) {
  std::string s = std::to_string(inputs) + " " + std::to_string(hidden) + " " +
                  std::to_string(outputs) + "\n";
  for (int h = 0; h < hidden; ++h) {
    for (int i = 0; i <= inputs; ++i) s += "0 ";
    s += "\n";
  }
  for (int o = 0; o < outputs; ++o) {
    for (int h = 0; h < hidden; ++h) s += "0 ";
    s += o == winner - '0' ? "2\n" : "-2\n";
  }
  return s;
}

// A page of `rows` x `cols` background with filled rectangles of ink.
struct Rect {
  int top, left, height, width;
};
std::string Page(int rows, int cols, const std::vector<Rect>& rects) {
  std::vector<std::string> art(static_cast<size_t>(rows), std::string(static_cast<size_t>(cols), '.'));
  for (const Rect& r : rects)
    for (int i = 0; i < r.height; ++i)
      for (int j = 0; j < r.width; ++j) art[static_cast<size_t>(r.top + i)][static_cast<size_t>(r.left + j)] = '#';
  std::string out = std::to_string(rows) + "\n" + std::to_string(cols) + "\n";
  for (const std::string& line : art) {
    for (char c : line) out += c == '#' ? "00 " : "FF ";
    out += '\n';
  }
  return out;
}

class RecognitionRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_errors = std::tmpfile();
    m_diagnostics = std::tmpfile();
    SetErrorStream(m_errors);
    SetDiagnosticStream(m_diagnostics);
    test::WriteFile(Weights(), ConstantWeights('a'));
  }
  void TearDown() override {
    SetErrorStream(stderr);
    SetDiagnosticStream(stdout);
    std::fclose(m_errors);
    std::fclose(m_diagnostics);
  }
  std::string TextImage() const { return dir.File("charx.txt"); }
  std::string Weights() const { return dir.File("weights.nn"); }
  std::string Result() const { return dir.File("recognition.txt"); }
  int Run(const std::string& page) {
    test::WriteFile(TextImage(), page);
    CPlatformScope scope(platform);
    return RecognizeText(TextImage(), Weights(), 0, progress, ResultTarget{Result()});
  }
  static std::string Contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
  }
  std::string Errors() { return Contents(m_errors); }
  std::string Diagnostics() { return Contents(m_diagnostics); }

  test::TempDir dir;
  CRecordingPlatform platform;
  CRecordingProgress progress;
  std::FILE* m_errors = nullptr;
  std::FILE* m_diagnostics = nullptr;
};

TEST_F(RecognitionRunTest, PageWithoutInkAppendsOnlyClosingLineBreaks) {
  EXPECT_EQ(Run(Page(16, 16, {})), 0);
  EXPECT_EQ(test::ReadFile(Result()), "\n\n\n");
  EXPECT_EQ(progress.positions, (std::vector<int>{10, 30, 50, 60, 90}));
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(RecognitionRunTest, SizeRulesMarksAndMergesOnOnePage) {
  // A letter (20 x 20, the network's "a"), a full stop (6 x 6) right after
  // it, then a hyphen (4 x 20) and a comma-sized box (10 x 5), each well
  // apart.  The comma-sized box reaches lowest, so the band covers them all.
  const std::string page = Page(48, 160, {{10, 10, 20, 20},
                                          {24, 32, 6, 6},
                                          {18, 60, 4, 20},
                                          {22, 100, 10, 5}});
  ASSERT_EQ(Run(page), 0) << Errors();
  // "a" and "." do not merge (only i, 1, l, I and J, j take a dot).
  EXPECT_EQ(test::ReadFile(Result()), "a. - , \n\n\n\n");
}

TEST_F(RecognitionRunTest, DiagnosticsPerCharacter) {
  ASSERT_EQ(Run(Page(32, 32, {{4, 4, 20, 20}})), 0);
  const std::string d = Diagnostics();
  ASSERT_EQ(d.rfind("Character 1 bitmap\n", 0), 0u) << d;
  // 75 outputs follow, "%.3f " each: f(2) for "a", f(-2) for the rest.
  std::string expected = "Character 1 bitmap\n";
  for (int j = 0; j < 75; ++j) expected += j == 'a' - '0' ? "0.881 " : "0.119 ";
  EXPECT_EQ(d, expected);
}

TEST_F(RecognitionRunTest, TwoRunsAppendTheSameTextTwice) {
  const std::string page = Page(32, 48, {{4, 4, 20, 20}});
  ASSERT_EQ(Run(page), 0);
  ASSERT_EQ(Run(page), 0);
  EXPECT_EQ(test::ReadFile(Result()), "a \n\n\n\na \n\n\n\n");
}

struct BoxLimitRow {
  int height, width;
  int status;
  const char* appended;  // after "earlier\n" when the run succeeds
};

class BoxLimitTest : public RecognitionRunTest, public ::testing::WithParamInterface<BoxLimitRow> {};

TEST_P(BoxLimitTest, LargestBoxIs128) {
  const BoxLimitRow& r = GetParam();
  test::WriteFile(Result(), "earlier\n");
  // A small character first, then the large one: a failure at the last
  // character must leave the earlier ones unwritten too.
  const int status = Run(Page(144, 160, {{2, 2, 8, 3}, {2, 10, r.height, r.width}}));
  EXPECT_EQ(status, r.status);
  if (r.status == 0) {
    EXPECT_EQ(test::ReadFile(Result()), std::string("earlier\n") + r.appended);
    EXPECT_EQ(Errors(), "");
  } else {
    EXPECT_EQ(test::ReadFile(Result()), "earlier\n");
    EXPECT_EQ(Errors(), "Character 2 too big...\n");
  }
  EXPECT_TRUE(platform.messages.empty());
}

// The 8 x 3 box is a comma by its size; the large one is the network's "a".
INSTANTIATE_TEST_SUITE_P(Rows, BoxLimitTest,
                         ::testing::Values(BoxLimitRow{128, 128, 0, ", a \n\n\n\n"},
                                           BoxLimitRow{129, 20, 1, nullptr},
                                           BoxLimitRow{20, 129, 1, nullptr}));

TEST_F(RecognitionRunTest, BadPixelsInLastCharacterLeaveResultAsItWas) {
  test::WriteFile(Result(), "earlier\n");
  // The last character is a ring around a grey level of 256 (0x100): it is
  // background for separation but inside the box, so its pixels are refused.
  std::string page = Page(32, 64, {{4, 4, 20, 20}, {4, 30, 10, 10}});
  // Row 8 of the page: columns 30..39 are ink; make column 34 a 256.
  size_t row = page.find('\n', page.find('\n') + 1) + 1;
  for (int r = 0; r < 8; ++r) row = page.find('\n', row) + 1;
  page.replace(row + 34 * 3, 2, "100");
  EXPECT_EQ(Run(page), -1);
  EXPECT_EQ(test::ReadFile(Result()), "earlier\n");
  EXPECT_NE(Errors().find("Error in setting gray level image...\n"), std::string::npos);
  EXPECT_EQ(progress.positions.back(), 90);
}

struct WeightsRow {
  const char* name;
  std::string content;                // empty: no file at all
  std::vector<std::string> messages;  // message boxes
  std::string error;                  // the error stream after "WEIGHTS: "
};

class WeightsFailureTest : public RecognitionRunTest,
                           public ::testing::WithParamInterface<WeightsRow> {};

TEST_P(WeightsFailureTest, RunFailsAndAppendsNothing) {
  const WeightsRow& r = GetParam();
  std::remove(Weights().c_str());
  if (!r.content.empty()) test::WriteFile(Weights(), r.content);
  test::WriteFile(Result(), "earlier\n");
  EXPECT_EQ(Run(Page(32, 48, {{4, 4, 20, 20}})), 1);
  EXPECT_EQ(test::ReadFile(Result()), "earlier\n");
  EXPECT_EQ(platform.messages, r.messages);
  EXPECT_EQ(Errors(), Weights() + ": " + r.error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WeightsFailureTest,
    ::testing::Values(
        WeightsRow{"missing", "", {"No Weight file found"}, "cannot be opened"},
        WeightsRow{"wrongSizes", ConstantWeights('a', 336, 205, 74), {}, "sizes differ from 336, 205, 75"},
        WeightsRow{"cutShort", ConstantWeights('a').substr(0, 5000), {}, "file cut short"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecognitionRunTest, UnwritableResultIsReported) {
  const std::string page = Page(32, 48, {{4, 4, 20, 20}});
  test::WriteFile(TextImage(), page);
  CPlatformScope scope(platform);
  const std::string bad = dir.File("missing-dir/recognition.txt");
  EXPECT_EQ(RecognizeText(TextImage(), Weights(), 0, progress, ResultTarget{bad}), 1);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find(bad), std::string::npos);
}

}  // namespace
}  // namespace lumiro
