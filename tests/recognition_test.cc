// Tests of the recognition driver's input and end steps through the
// recording platform: statuses, messages, progress and cleared marks.
#include "engine/recognition.h"

#include <gtest/gtest.h>

#include "image/process_state.h"
#include "platform/recording_platform.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

class RecognitionInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    SetDiagnosticStream(nullptr);
  }
  void TearDown() override {
    SetDiagnosticStream(stdout);
    ResetProcessState();
  }
  int Run(const std::string& path) {
    CPlatformScope scope(platform);
    return RecognizeText(path, dir.File("weights.nn"), progress);
  }
  test::TempDir dir;
  CRecordingPlatform platform;
  CRecordingProgress progress;
};

TEST_F(RecognitionInputTest, MissingFileShowsBothMessagesAndReturnsFailure) {
  g_spaceMarks.Set(3);
  EXPECT_EQ(Run(dir.File("charx.txt")), kRunInputFailed);
  EXPECT_EQ(platform.messages,
            (std::vector<std::string>{"Could not open file", "Click on Browse Button first"}));
  EXPECT_EQ(progress.positions, std::vector<int>{10});  // end steps not reached
}

struct RejectRow {
  const char* name;
  const char* text;
  const char* message;
};

class RecognitionRejectTest : public RecognitionInputTest,
                              public ::testing::WithParamInterface<RejectRow> {};

TEST_P(RecognitionRejectTest, RejectedFileEndsWithStatusOneAndClearedMarks) {
  test::WriteFile(dir.File("charx.txt"), GetParam().text);
  g_spaceMarks.Set(7);
  g_lineBreakMarks.Set(1999);
  EXPECT_EQ(Run(dir.File("charx.txt")), kRunInputFailed);
  EXPECT_EQ(platform.messages, std::vector<std::string>{GetParam().message});
  EXPECT_EQ(progress.positions, (std::vector<int>{10, 90}));
  EXPECT_EQ(g_spaceMarks.Get(7), 0);
  EXPECT_EQ(g_lineBreakMarks.Get(1999), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RecognitionRejectTest,
    ::testing::Values(RejectRow{"height", "0\n16\n", "Invalid height on line 1 of file"},
                      RejectRow{"width", "16\n-2\n", "Invalid width on line 2 of file"},
                      RejectRow{"value", "3\n6\n" "0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 x\n",
                                "Error reading file at (2,5)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumiro
