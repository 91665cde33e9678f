// app_test_util.h - helpers of the desktop application's tests: a scripted
// platform that logs what the windows ask of the desktop, answering the next
// modal window without ever waiting forever, a main window wired to the
// log, and bitmap files of any depth.
#ifndef LUMIRO_TESTS_APP_TEST_UTIL_H
#define LUMIRO_TESTS_APP_TEST_UTIL_H

#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/session.h"
#include "tests/recording_platform.h"
#include "tests/test_util.h"

namespace lumiro::test {

// Records like CRecordingPlatform (answers are scripted in `rec`) and also
// appends every call to `log` ("message:TEXT", "question:CAPTION|TEXT",
// "dialog:TITLE|PATTERN", "editor:PATH"), so that tests see the order of
// messages, dialogs and editor launches.  `onMessage` runs while a message
// is "open", to look at the window at that moment.
class CScriptedPlatform final : public CPlatform {
 public:
  void ShowMessage(std::string_view text) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  std::string ChooseFile(std::string_view title, std::string_view pattern) override;
  bool OpenInEditor(const std::string& path) override;

  CRecordingPlatform rec;
  std::vector<std::string> log;
  std::function<void(const std::string& text)> onMessage;
};

// How long NextModal waits for a modal window to open, and then to close.
inline constexpr std::chrono::milliseconds kModalTimeout{5000};

// Answers the next modal window to open: from its construction, looks every
// 10 ms for a modal window other than the one active then, runs `answer` on
// it and closes it, with the key `key` when given, else with close() unless
// `answer` closed it.  The current test fails, and every window is closed so
// that the exec() waiting for it returns, when no modal window opens within
// kModalTimeout or the answered one is still open kModalTimeout later.  The
// destructor stops looking, and fails the test when nothing was answered.
// Construct it before the call that runs the modal window.
class NextModal {
 public:
  explicit NextModal(std::function<void(QWidget*)> answer,
                     std::optional<Qt::Key> key = Qt::Key_Escape);
  ~NextModal();
  NextModal(const NextModal&) = delete;
  NextModal& operator=(const NextModal&) = delete;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// A window test's surroundings for as long as it lives: a temporary
// directory that is the current directory and $HOME (so the text image file
// and the result file land there), the user's settings moved into it, a
// scripted platform installed and the per-character diagnostics silenced.
// All but the settings is put back when it ends; the settings stay away
// from the user's for the rest of the program.
class CAppSandbox {
 public:
  CAppSandbox();
  ~CAppSandbox();
  CAppSandbox(const CAppSandbox&) = delete;
  CAppSandbox& operator=(const CAppSandbox&) = delete;

  const std::filesystem::path& Dir() const;
  std::string File(const std::string& name) const;
  CScriptedPlatform& CPlatform() { return m_platform; }

 private:
  std::unique_ptr<TempDir> m_dir;
  std::filesystem::path m_oldCwd;
  std::string m_oldHome;
  CScriptedPlatform m_platform;
};

// Writes an uncompressed bottom-up BMP of width x height with `bitCount`
// bits per pixel (1, 4, 8, 24 or 32).  Pixel (row, col), row 0 at the top,
// gets grey level grey(row, col); 1- and 4-bit pictures use a grey palette
// of 2 or 16 levels and keep the top bits of the level.
void WriteBmp(const std::string& path, int width, int height, int bitCount,
              const std::function<int(int row, int col)>& grey);

// A picture whose every pixel tells where it is: the grey level of (row,
// col).
inline int PositionGrey(int row, int col) { return (row * 7 + col * 3) % 256; }

// What a dialog run by a window was: "success:TITLE", "failure:TITLE",
// "picture:TITLE", "about:TITLE" or "other".
std::string DescribeDialog(const QDialog& dialog);

// A main window of `session` wired to the test and shown: the dialogs it
// runs are logged in `platform` (not run), its pause is logged
// ("pause:MS") and not waited.
std::unique_ptr<MainWindow> MakeLoggedWindow(Session& session, CScriptedPlatform& platform);

}  // namespace lumiro::test

#endif  // LUMIRO_TESTS_APP_TEST_UTIL_H
