// app_test_util.h - helpers of the desktop application's tests: a scripted
// platform that logs what the windows ask of the desktop, and bitmap files
// of any depth.
#ifndef LUMIRO_TESTS_APP_TEST_UTIL_H
#define LUMIRO_TESTS_APP_TEST_UTIL_H

#include <functional>
#include <string>
#include <vector>

#include "tests/recording_platform.h"

namespace lumiro::test {

// Records like CRecordingPlatform (answers are scripted in `rec`) and also
// appends every call to `log` ("message:TEXT", "question:CAPTION|TEXT",
// "dialog:TITLE|PATTERN", "editor:PATH"), so that tests see the order of
// messages, dialogs and editor launches.  `onMessage` runs while a message
// is "open", to look at the window at that moment.
class CScriptedPlatform final : public Platform {
 public:
  void ShowMessage(std::string_view text) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  std::string ChooseFile(std::string_view title, std::string_view pattern) override;
  bool OpenInEditor(const std::string& path) override;

  CRecordingPlatform rec;
  std::vector<std::string> log;
  std::function<void(const std::string& text)> onMessage;
};

// Writes an uncompressed bottom-up BMP of width x height with `bitCount`
// bits per pixel (1, 4, 8, 24 or 32).  Pixel (row, col), row 0 at the top,
// gets grey level grey(row, col); 1- and 4-bit pictures use a grey palette
// of 2 or 16 levels and keep the top bits of the level.
void WriteBmp(const std::string& path, int width, int height, int bitCount,
              const std::function<int(int row, int col)>& grey);

}  // namespace lumiro::test

#endif  // LUMIRO_TESTS_APP_TEST_UTIL_H
