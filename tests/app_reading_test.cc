// Tests of the main window's "Adaptive reading" entry: in the context menu,
// off by default, remembered between windows (in a temporary settings
// directory, never the user's), and a recognition run that reads the page
// adaptively while it is on.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <sstream>

#include "app/main_window.h"
#include "app/reading_setting.h"
#include "app/session.h"
#include "io/result_file.h"
#include "tests/app_test_util.h"
#include "tests/test_util.h"
#include "tools/training/page_renderer.h"

namespace lumiro {
namespace {

namespace fs = std::filesystem;

const char* const kFont = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// Lines whose words hold letter pairs that the fixed rules split at the
// fonts' own spacing (tracking 0): wide gaps after "b", "r", "f", ...
const std::vector<std::string> kLines = {
    "Public libraries offer printed books",
    "and the reader brings them home.",
};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

class ReadingTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void entryInContextMenuOffByDefault();
  void choiceIsRememberedByNewWindows();
  void runReadsAdaptivelyWhileOn();

 private:
  std::unique_ptr<MainWindow> MakeWindow();
  // The texts of the context menu's entries, the menu closed again.
  QStringList ContextMenuEntries(MainWindow& w);
  // Browses `bmp` and recognises it; the text the run appended.
  std::string Recognise(MainWindow& w, const std::string& bmp);

  std::unique_ptr<test::CAppSandbox> m_sandbox;
  std::unique_ptr<Session> m_session;
};

void ReadingTest::init() {
  m_sandbox = std::make_unique<test::CAppSandbox>();
  m_session = std::make_unique<Session>();
}

void ReadingTest::cleanup() {
  m_session.reset();
  m_sandbox.reset();
}

std::unique_ptr<MainWindow> ReadingTest::MakeWindow() {
  auto w = std::make_unique<MainWindow>(*m_session);
  w->SetDialogRunner([](QDialog&) {});
  w->SetPause([](int) {});
  w->show();
  return w;
}

QStringList ReadingTest::ContextMenuEntries(MainWindow& w) {
  QStringList entries;
  bool seen = false;
  // Looks for the open menu from inside its event loop, every 10 ms.
  QTimer poll;
  poll.setInterval(10);
  int tries = 0;
  connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr && ++tries < 300) return;
    poll.stop();
    if (menu == nullptr) return;
    seen = true;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) entries << action->text();
    }
    menu->close();
  });
  poll.start();
  const QPoint at(20, 20);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, w.mapToGlobal(at));
  QApplication::sendEvent(&w, &event);
  poll.stop();
  if (!seen) qWarning("no context menu opened");
  return entries;
}

std::string ReadingTest::Recognise(MainWindow& w, const std::string& bmp) {
  const std::string result = DefaultResultPath();
  const size_t before = fs::exists(result) ? fs::file_size(result) : 0;
  m_sandbox->CPlatform().rec.chosenFiles = {bmp};
  w.Browse();
  w.RecogniseText();
  return test::ReadFile(result).substr(before);
}

void ReadingTest::entryInContextMenuOffByDefault() {
  auto w = MakeWindow();
  QAction* adaptive = w->AdaptiveReadingAction();
  QVERIFY(adaptive != nullptr);
  QVERIFY(adaptive->isCheckable());
  QVERIFY(!adaptive->isChecked());
  QCOMPARE(w->CurrentReading(), Reading::kExact);
  QCOMPARE(ContextMenuEntries(*w), (QStringList{"&About Lumiro", "A&daptive reading"}));
  // Opening the menu changes nothing.
  QVERIFY(!adaptive->isChecked());
  QCOMPARE(LoadReading(), Reading::kExact);
}

void ReadingTest::choiceIsRememberedByNewWindows() {
  {
    auto w = MakeWindow();
    w->AdaptiveReadingAction()->trigger();
    QCOMPARE(w->CurrentReading(), Reading::kAdaptive);
  }
  // Saved under the application's names, in the temporary directory.
  QSettings saved(QSettings::NativeFormat, QSettings::UserScope, kSettingsOrganisation,
                  kSettingsApplication);
  QVERIFY(saved.fileName().startsWith(QString::fromStdString(m_sandbox->Dir().string())));
  QCOMPARE(saved.value("reading/adaptive").toBool(), true);
  {
    auto w = MakeWindow();
    QVERIFY(w->AdaptiveReadingAction()->isChecked());
    QCOMPARE(w->CurrentReading(), Reading::kAdaptive);
    w->AdaptiveReadingAction()->trigger();
  }
  auto w = MakeWindow();
  QVERIFY(!w->AdaptiveReadingAction()->isChecked());
  QCOMPARE(LoadReading(), Reading::kExact);
}

void ReadingTest::runReadsAdaptivelyWhileOn() {
  const fs::path weights = fs::path(LUMIRO_SOURCE_DATA_DIR) / "weights.nn";
  if (!fs::exists(weights)) QFAIL("no shipped weights");
  QVERIFY2(fs::exists(kFont), "Liberation Serif (Debian package fonts-liberation2) is not installed");
  fs::copy_file(weights, m_sandbox->Dir() / "weights.nn");

  // A 12 pt page at the font's own spacing: no extra pixel between letters.
  training::CTypeface face;
  std::string error;
  QVERIFY2(face.Open(kFont, error), error.c_str());
  training::PageLayout layout;
  layout.tracking = 0;
  layout.width = 1500;
  layout.margin = 60;
  training::RenderedPage page;
  QVERIFY2(training::RenderLines(kLines, face, layout, {}, 1, page, error), error.c_str());
  const std::string bmp = m_sandbox->File("page.bmp");
  test::WriteBmp(bmp, page.width, page.height, 8, [&page](int row, int col) {
    return page.grey[static_cast<size_t>(row) * page.width + col];
  });
  size_t truthWords = 0;
  for (const std::string& line : kLines) truthWords += Words(line).size();

  auto w = MakeWindow();
  const std::string exact = Recognise(*w, bmp);
  w->AdaptiveReadingAction()->trigger();
  const std::string adaptive = Recognise(*w, bmp);
  w->AdaptiveReadingAction()->trigger();
  const std::string exactAgain = Recognise(*w, bmp);

  // Both runs succeeded and appended their text.
  QVERIFY(!exact.empty());
  QVERIFY(!adaptive.empty());
  // The fixed rules break words at the wide letter gaps; adaptive reading
  // measures the line's own gaps and keeps every word whole.
  QVERIFY2(Words(exact).size() > truthWords, exact.c_str());
  QCOMPARE(Words(adaptive).size(), truthWords);
  QVERIFY2(Words(adaptive).front().starts_with("Pub"), adaptive.c_str());
  QVERIFY(Words(adaptive).front().size() >= 5);
  // Off again: the fixed rules, byte for byte as the first run.
  QCOMPARE(exactAgain, exact);
}

}  // namespace lumiro

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumiro::ReadingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "app_reading_test.moc"
