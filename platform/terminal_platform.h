// terminal_platform.h - the platform of the command-line tool.
//
// Messages go to standard error, one per line; questions are answered No
// unless standard input is a terminal and the user types y; progress is
// drawn on standard error only when standard error is a terminal.
#ifndef LUMIRO_PLATFORM_TERMINAL_PLATFORM_H
#define LUMIRO_PLATFORM_TERMINAL_PLATFORM_H

#include "platform/platform.h"

namespace lumiro {

class CTerminalPlatform final : public CPlatform {
 public:
  void ShowMessage(std::string_view text) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  std::string ChooseFile(std::string_view title, std::string_view pattern) override;
  bool OpenInEditor(const std::string& path) override;
};

// A progress bar drawn on standard error when it is a terminal.
class CTerminalProgress final : public CProgress {
 public:
  CTerminalProgress();
  ~CTerminalProgress() override;
  CTerminalProgress(const CTerminalProgress&) = delete;
  CTerminalProgress& operator=(const CTerminalProgress&) = delete;
  void SetPos(int position) override;

 private:
  bool m_enabled;
  bool m_drawn = false;
};

}  // namespace lumiro

#endif  // LUMIRO_PLATFORM_TERMINAL_PLATFORM_H
