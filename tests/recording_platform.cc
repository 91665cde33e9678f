// recording_platform.cc - the recording platform of the tests.
#include "tests/recording_platform.h"

namespace lumiro {

// Copies the viewed text into an owned string, so the record outlives the caller's buffer.
void CRecordingPlatform::ShowMessage(std::string_view text) { messages.emplace_back(text); }

bool CRecordingPlatform::AskYesNo(std::string_view text, std::string_view caption) {
  // Recorded before the answer is looked up, so a question with no scripted answer still appears.
  questions.push_back(std::string(caption) + "|" + std::string(text));
  if (yesNoAnswers.empty()) return false;
  const bool answer = yesNoAnswers.front();
  yesNoAnswers.pop_front();
  return answer;
}

std::string CRecordingPlatform::ChooseFile(std::string_view title, std::string_view pattern) {
  fileDialogs.push_back(std::string(title) + "|" + std::string(pattern));
  if (chosenFiles.empty()) return {};
  // Copied out first, because pop_front destroys the front element.
  std::string path = chosenFiles.front();
  chosenFiles.pop_front();
  return path;
}

bool CRecordingPlatform::OpenInEditor(const std::string& path) {
  editorLaunches.push_back(path);
  // Unlike the queued answers, this flag isn't used up: it holds for later calls too.
  return editorStarts;
}

}  // namespace lumiro
