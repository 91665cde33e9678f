// app_test_util.cc - scripted platform and bitmap writer of the application
// tests.
#include "tests/app_test_util.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/about_dialog.h"
#include "app/picture_dialog.h"

namespace lumiro::test {

// Stands in for the desktop in window tests and gathers what happens into one ordered log. Each
// platform call is written to the log as text and passed to rec, whose scripted result goes back
// to the window, while MakeLoggedWindow sends dialogs and pauses to the same log, so their order
// relative to messages can be checked. CAppSandbox should exist before the window, because it
// installs the platform and moves the directories. NextModal works from a timer, so it can act
// while the test itself is blocked inside exec().
void CScriptedPlatform::ShowMessage(std::string_view text) {
  rec.ShowMessage(text);
  log.push_back("message:" + std::string(text));
  // Runs after the log entry is made, so the callback already finds its own message there. Calling
  // an empty std::function would throw, hence the test.
  if (onMessage) onMessage(std::string(text));
}

bool CScriptedPlatform::AskYesNo(std::string_view text, std::string_view caption) {
  log.push_back("question:" + std::string(caption) + "|" + std::string(text));
  return rec.AskYesNo(text, caption);
}

std::string CScriptedPlatform::ChooseFile(std::string_view title, std::string_view pattern) {
  log.push_back("dialog:" + std::string(title) + "|" + std::string(pattern));
  return rec.ChooseFile(title, pattern);
}

bool CScriptedPlatform::OpenInEditor(const std::string& path) {
  log.push_back("editor:" + path);
  return rec.OpenInEditor(path);
}

CAppSandbox::CAppSandbox()
    : m_dir(std::make_unique<TempDir>()), m_oldCwd(std::filesystem::current_path()) {
  const char* home = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  m_oldHome = home != nullptr ? home : "";
  setenv("HOME", m_dir->path().c_str(), 1);
  std::filesystem::current_path(m_dir->path());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(File("settings")));
  SetPlatform(&m_platform);
  SetDiagnosticStream(nullptr);
}

CAppSandbox::~CAppSandbox() {
  // The platform is uninstalled here in the body, while m_platform is still alive; members are
  // destroyed only afterwards. For the same reason the current directory is left before m_dir
  // goes.
  SetPlatform(nullptr);
  SetDiagnosticStream(stdout);
  std::filesystem::current_path(m_oldCwd);
  setenv("HOME", m_oldHome.c_str(), 1);
}

const std::filesystem::path& CAppSandbox::Dir() const {
  return m_dir->path();
}

std::string CAppSandbox::File(const std::string& name) const {
  return m_dir->File(name);
}

namespace {

using Clock = std::chrono::steady_clock;

// Fails the running test and closes every window that is open, modal ones
// first, so that no exec() is left waiting.
void FailAndCloseWindows(const char* why) {
  QTest::qFail(why, __FILE__, __LINE__);
  // Closing one modal window can make the one beneath it active, so this repeats until none is
  // left.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    // A window can refuse to close. Hiding it takes it out of the modal stack; without this the
    // loop would meet the same widget forever.
    if (QApplication::activeModalWidget() == modal) modal->hide();
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
      dialog->reject();
    } else {
      window->close();
    }
  }
}

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Lives on the heap so that the reference held by the timer's lambda stays valid. One deadline
// serves both phases: first for opening, then, once found is set, for closing.
struct NextModal::State {
  std::function<void(QWidget*)> answer;
  std::optional<Qt::Key> key;
  QPointer<QWidget> before;    // the modal window active at the start
  QPointer<QWidget> answered;  // the one answered
  bool found = false;
  Clock::time_point deadline;
  QTimer timer;

  // One look: for the window to open, then for it to close.
  void Poll() {
    if (!found) {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != nullptr && modal != before) {
        found = true;
        answered = modal;
        answer(modal);
        // The QPointer is null if the answer deleted the window, so a dead widget is not touched.
        if (answered != nullptr && answered->isVisible()) {
          if (key) {
            QTest::keyClick(answered, *key);
          } else {
            answered->close();
          }
        }
        // Closing gets a fresh timeout, since the key may be ignored or the window may take a
        // while to go.
        deadline = Clock::now() + kModalTimeout;
      } else if (Clock::now() >= deadline) {
        // Stopped first, as the deadline stays in the past and every later poll would report the
        // failure again.
        timer.stop();
        FailAndCloseWindows("no modal window opened");
      }
      return;
    }
    if (answered == nullptr || !answered->isVisible()) {
      timer.stop();
    } else if (Clock::now() >= deadline) {
      timer.stop();
      FailAndCloseWindows("the modal window did not close");
    }
  }
};

NextModal::NextModal(std::function<void(QWidget*)> answer, std::optional<Qt::Key> key)
    : m_state(std::make_unique<State>()) {
  State& s = *m_state;
  s.answer = std::move(answer);
  s.key = key;
  s.before = QApplication::activeModalWidget();
  s.deadline = Clock::now() + kModalTimeout;
  QObject::connect(&s.timer, &QTimer::timeout, [&s] { s.Poll(); });
  s.timer.start(10);
}

NextModal::~NextModal() {
  m_state->timer.stop();
  // Catches a test whose call returned before the deadline without opening a window, which Poll
  // had no occasion to report.
  if (!m_state->found) QTest::qFail("no modal window opened", __FILE__, __LINE__);
}

void WriteBmp(const std::string& path, int width, int height, int bitCount,
              const std::function<int(int row, int col)>& grey) {
  const int colours = bitCount <= 8 ? 1 << bitCount : 0;
  // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, 12 bytes.
  const size_t rowBytes = ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
  const size_t dataOffset = 54 + 4 * static_cast<size_t>(colours);
  // The zeros matter: they are the row padding and the unset header fields, and the 1- and 4-bit
  // cases only OR bits in.
  std::vector<uint8_t> b(dataOffset + rowBytes * static_cast<size_t>(height), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(dataOffset));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<uint32_t>(bitCount));
  Put32(b, 34, static_cast<uint32_t>(rowBytes * static_cast<size_t>(height)));
  Put32(b, 46, static_cast<uint32_t>(colours));
  for (int i = 0; i < colours; ++i) {
    // With 16 colours the step is 17, so entry 8 is 136 and entry 15 is 255.
    const auto level = static_cast<uint8_t>(colours == 256 ? i : i * 255 / (colours - 1));
    for (int c = 0; c < 3; ++c) b[54 + 4 * static_cast<size_t>(i) + c] = level;
  }
  for (int row = 0; row < height; ++row) {
    uint8_t* line = &b[dataOffset + rowBytes * static_cast<size_t>(height - 1 - row)];
    for (int col = 0; col < width; ++col) {
      const int level = grey(row, col) & 0xFF;
      switch (bitCount) {
        case 1:
          // The leftmost pixel is the highest bit: column 10 is bit 0x20 of byte 1.
          if (level >= 128) line[col / 8] |= static_cast<uint8_t>(0x80 >> (col % 8));
          break;
        case 4:
          // Even columns take the high half of the byte. Level 200 becomes index 12, which the
          // palette shows as 204.
          line[col / 2] |= static_cast<uint8_t>((level >> 4) << (col % 2 == 0 ? 4 : 0));
          break;
        case 8:
          line[col] = static_cast<uint8_t>(level);
          break;
        default: {
          const int bytes = bitCount / 8;
          for (int c = 0; c < 3; ++c) line[col * bytes + c] = static_cast<uint8_t>(level);
          break;
        }
      }
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string DescribeDialog(const QDialog& dialog) {
  const std::string title = dialog.windowTitle().toStdString();
  if (const auto* picture = qobject_cast<const PictureDialog*>(&dialog)) {
    if (picture->PicturePath() == ":/lumiro/completed.png") return "success:" + title;
    if (picture->PicturePath() == ":/lumiro/interrupted.png") return "failure:" + title;
    return "picture:" + title;
  }
  if (qobject_cast<const AboutDialog*>(&dialog) != nullptr) return "about:" + title;
  return "other";
}

// The hooks are set before show(), and they hold platform by reference, so it must outlive the
// window.
std::unique_ptr<MainWindow> MakeLoggedWindow(Session& session, CScriptedPlatform& platform) {
  auto w = std::make_unique<MainWindow>(session);
  w->SetDialogRunner([&platform](QDialog& d) { platform.log.push_back(DescribeDialog(d)); });
  w->SetPause([&platform](int ms) { platform.log.push_back("pause:" + std::to_string(ms)); });
  w->show();
  return w;
}

}  // namespace lumiro::test
