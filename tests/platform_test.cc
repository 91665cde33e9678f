// Tests of the platform layer: the recording platform and the diagnostic
// streams the engine writes through.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/recording_platform.h"

namespace lumiro {
namespace {

TEST(PlatformTest, RecordingPlatformCapturesAndScripts) {
  CRecordingPlatform rec;
  {
    CPlatformScope scope(rec);
    ShowMessage("first");
    rec.yesNoAnswers = {true};
    EXPECT_TRUE(CurrentPlatform().AskYesNo("sure?", "caption"));
    EXPECT_FALSE(CurrentPlatform().AskYesNo("again?", "caption"));  // script exhausted: No
    rec.chosenFiles = {"/tmp/a.bmp"};
    EXPECT_EQ(CurrentPlatform().ChooseFile("Image Select", "*.bmp"), "/tmp/a.bmp");
    EXPECT_EQ(CurrentPlatform().ChooseFile("Image Select", "*.bmp"), "");
  }
  EXPECT_EQ(rec.messages, (std::vector<std::string>{"first"}));
  EXPECT_EQ(rec.questions, (std::vector<std::string>{"caption|sure?", "caption|again?"}));
  EXPECT_EQ(rec.fileDialogs.size(), 2u);
  // Out of scope the default platform is back: nothing more is recorded.
  ShowMessage("to stderr");
  EXPECT_EQ(rec.messages.size(), 1u);
}

TEST(PlatformTest, NullStreamsDiscardAndStreamsReceive) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  SetDiagnosticStream(f);
  DiagnosticPrintf("Character %d bitmap\n", 3);
  SetDiagnosticStream(nullptr);
  DiagnosticPrintf("lost %d\n", 4);  // must not crash
  SetErrorStream(nullptr);
  ErrorPrintf("lost\n");
  SetDiagnosticStream(stdout);
  SetErrorStream(stderr);
  std::rewind(f);
  char buf[64] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "Character 3 bitmap\n");
  std::fclose(f);
}

}  // namespace
}  // namespace lumiro
