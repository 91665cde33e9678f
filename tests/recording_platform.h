// recording_platform.h - a platform that records what the program asked of it.
//
// Tests install it with SetPlatform (see CPlatformScope) and then check the
// messages shown, the questions asked and the editor launches, and script the
// answers to questions and file dialogs.
#ifndef LUMIRO_PLATFORM_RECORDING_PLATFORM_H
#define LUMIRO_PLATFORM_RECORDING_PLATFORM_H

#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lumiro {

class CRecordingPlatform final : public CPlatform {
 public:
  void ShowMessage(std::string_view text) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  std::string ChooseFile(std::string_view title, std::string_view pattern) override;
  bool OpenInEditor(const std::string& path) override;

  std::vector<std::string> messages;        // every message, in order
  std::vector<std::string> questions;       // "caption|text" of every question
  std::vector<std::string> fileDialogs;     // "title|pattern" of every file dialog
  std::vector<std::string> editorLaunches;  // paths opened in the editor
  std::deque<bool> yesNoAnswers;            // answers to give; No when empty
  std::deque<std::string> chosenFiles;      // paths to return; "" when empty
  bool editorStarts = true;                 // what OpenInEditor reports
};

// Installs a platform for the lifetime of the scope, then restores the default.
class CPlatformScope {
 public:
  explicit CPlatformScope(CPlatform& platform) { SetPlatform(&platform); }
  ~CPlatformScope() { SetPlatform(nullptr); }
  CPlatformScope(const CPlatformScope&) = delete;
  CPlatformScope& operator=(const CPlatformScope&) = delete;
};

// A progress control that records every position set.
class CRecordingProgress final : public CProgress {
 public:
  void SetPos(int position) override { positions.push_back(position); }
  std::vector<int> positions;
};

}  // namespace lumiro

#endif  // LUMIRO_PLATFORM_RECORDING_PLATFORM_H
