// Tests of the recognition driver's input and end steps through the
// recording platform: statuses, messages and progress.
#include "engine/recognize_text.h"

#include <gtest/gtest.h>

#include "tests/recording_platform.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

// Every test gets its own directory, platform and progress, so the exact comparisons below hold
// for one Run per test. No test writes weights.nn, since each run is expected to fail on its
// input.
class RecognitionInputTest : public ::testing::Test {
 protected:
  // The stream stays set after the test ends, so TearDown must put stdout back for later tests.
  void SetUp() override { SetDiagnosticStream(nullptr); }
  void TearDown() override { SetDiagnosticStream(stdout); }
  int Run(const std::string& path) {
    CPlatformScope scope(platform);
    return RecognizeText(path, dir.File("weights.nn"), 0, progress);
  }
  test::TempDir dir;
  CRecordingPlatform platform;
  CRecordingProgress progress;
};

TEST_F(RecognitionInputTest, MissingFileShowsBothMessagesAndReturnsFailure) {
  EXPECT_EQ(Run(dir.File("charx.txt")), kRunInputFailed);
  EXPECT_EQ(platform.messages,
            (std::vector<std::string>{"Could not open file", "Click on Browse Button first"}));
  EXPECT_EQ(progress.positions, std::vector<int>{10});  // end steps not reached
}

struct RejectRow {
  const char* name;
  const char* text;
  // Compared whole, so a trailing line break in the message counts.
  const char* message;
};

class RecognitionRejectTest : public RecognitionInputTest,
                              public ::testing::WithParamInterface<RejectRow> {};

TEST_P(RecognitionRejectTest, RejectedFileEndsWithStatusOne) {
  test::WriteFile(dir.File("charx.txt"), GetParam().text);
  EXPECT_EQ(Run(dir.File("charx.txt")), kRunInputFailed);
  EXPECT_EQ(platform.messages, std::vector<std::string>{GetParam().message});
  // 30 is absent because the text is refused first; 90 still comes, unlike for a missing file, as
  // the end steps run.
  EXPECT_EQ(progress.positions, (std::vector<int>{10, 90}));
}

// A component too large for separation's pending stack ends the run with
// the separation's message and the stage's, in that order.
TEST_F(RecognitionInputTest, SeparationFailureShowsBothMessages) {
  const int side = 640;
  std::string text = std::to_string(side) + "\n" + std::to_string(side) + "\n";
  for (int r = 0; r < side; ++r) {
    // Ink fills rows and columns 1 to 629, one connected block of 629 x 629 = 395641 pixels with
    // background on all four sides.
    for (int c = 0; c < side; ++c) text += r >= 1 && r <= 629 && c >= 1 && c <= 629 ? "00 " : "FF ";
    text += '\n';
  }
  test::WriteFile(dir.File("charx.txt"), text);
  EXPECT_EQ(Run(dir.File("charx.txt")), kRunInputFailed);
  EXPECT_EQ(platform.messages, (std::vector<std::string>{"Stack overflow, bailing out..",
                                                         "Error in character separation.."}));
  // Reaching 30 shows that the file itself was accepted and the failure came later.
  EXPECT_EQ(progress.positions, (std::vector<int>{10, 30, 90}));
}

// In the "value" row the header gives 3 rows of 6, and the x is the last of the 18 values: row 2,
// column 5, counted from 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecognitionRejectTest,
    ::testing::Values(RejectRow{"height", "0\n16\n", "Invalid height on line 1 of file"},
                      RejectRow{"width", "16\n-2\n", "Invalid width on line 2 of file"},
                      RejectRow{"value", "3\n6\n" "0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 x\n",
                                "Error reading file at (2,5)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumiro
