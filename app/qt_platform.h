// qt_platform.h - the desktop implementation of the platform layer: message
// boxes captioned with the program's name, the open-file dialog, the user's
// text editor through the desktop's file associations, and a progress
// control over a progress bar.
#ifndef LUMIRO_APP_QT_PLATFORM_H
#define LUMIRO_APP_QT_PLATFORM_H

#include <QPointer>
#include <QProgressBar>
#include <QString>

#include "platform/platform.h"

namespace lumiro {

class CQtPlatform final : public CPlatform {
 public:
  // OK-only box without an icon.
  void ShowMessage(std::string_view text) override;
  // Yes/No box with the question icon; true for Yes.
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  // The desktop's open-file dialog; the full path, empty when cancelled.
  std::string ChooseFile(std::string_view title, std::string_view pattern) override;
  // Opens the file with the desktop's default application for it (on Linux
  // through xdg-open), the user's text editor for a text file; not waited for.
  bool OpenInEditor(const std::string& path) override;
};

// The caption of every message box: the program file's base name.
QString ProgramTitle();

// Progress positions shown on a progress bar, set on the user-interface
// thread.  The bar is repainted at once, so that each position shows even
// when that thread stays busy after setting it.
class CQtProgress final : public CProgress {
 public:
  explicit CQtProgress(QProgressBar* bar) : m_bar(bar) {}
  void SetPos(int position) override;

 private:
  QPointer<QProgressBar> m_bar;
};

}  // namespace lumiro

#endif  // LUMIRO_APP_QT_PLATFORM_H
