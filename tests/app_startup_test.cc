// Tests of start-up: the splash window and its main windows, the end of the
// program, and the per-user working directory seeded with the weights.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/ScrollBitmap.h"
#include "app/ScrollBitmapDlg.h"
#include "app/Splash.h"
#include "app/working_dir.h"
#include "app/app_state.h"
#include "tests/app_test_util.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

namespace fs = std::filesystem;

// Runs `check` on the modal window that opens next, then closes that
// window with Esc.
void OnNextModal(std::function<void(QWidget*)> check) {
  QTimer::singleShot(0, [check = std::move(check)] {
    QWidget* modal = QApplication::activeModalWidget();
    check(modal);
    if (modal != nullptr) QTest::keyClick(modal, Qt::Key_Escape);
  });
}

// Sets an environment variable for the life of the object.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvScope() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void splashOpensFreshMainWindows();
  void splashClosesOnEscAndEnter_data();
  void splashClosesOnEscAndEnter();
  void programEndsWhenSplashCloses();

  void userWorkingDirectory();
  void workingDirectoryIsSeededOnce();
  void workingDirectoryWithoutShippedWeights();
  void workingDirectoryThatCannotBeMade();
};

void StartupTest::splashOpensFreshMainWindows() {
  test::TempDir dir;
  const fs::path oldCwd = fs::current_path();
  fs::current_path(dir.path());  // where the main windows import to
  ResetProcessState();
  test::CScriptedPlatform platform;
  CPlatformScope scope(platform);
  const std::string page = dir.File("page.bmp");
  test::WriteBmp(page, 800, 600, 8, [](int r, int c) { return (r + c) % 256; });

  CSplashDlg splash;
  splash.show();
  QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));

  // The first main window: a picture is chosen, then the window is closed.
  bool opened = false;
  OnNextModal([&](QWidget* modal) {
    auto* main = qobject_cast<CScrollBitmapDlg*>(modal);
    QVERIFY(main != nullptr);
    opened = true;
    platform.rec.chosenFiles = {page};
    main->OnBrowse();
    QVERIFY(!main->Picture().isNull());
    QVERIFY(main->findChild<QScrollBar*>("hScrollBar")->isVisible());
  });
  QTest::mouseDClick(&splash, Qt::LeftButton, Qt::NoModifier, QPoint(500, 400));
  QVERIFY(opened);
  QVERIFY(splash.isVisible());  // back at the splash window

  // The second one starts empty; the import of the first one stays.
  opened = false;
  OnNextModal([&](QWidget* modal) {
    auto* main = qobject_cast<CScrollBitmapDlg*>(modal);
    QVERIFY(main != nullptr);
    opened = true;
    QVERIFY(main->Picture().isNull());
    QVERIFY(main->findChild<QLineEdit*>("path")->text().isEmpty());
    QVERIFY(!main->findChild<QScrollBar*>("hScrollBar")->isVisible());
    QVERIFY(!main->findChild<QScrollBar*>("vScrollBar")->isVisible());
  });
  QTest::mouseDClick(&splash, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QVERIFY(opened);
  QVERIFY(splash.isVisible());
  QCOMPARE(g_bitmapPath, page);
  QCOMPARE(g_recognitionDir, dir.path().string());
  fs::current_path(oldCwd);
}

void StartupTest::splashClosesOnEscAndEnter_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("result");
  QTest::newRow("Esc") << int{Qt::Key_Escape} << int{QDialog::Rejected};
  QTest::newRow("Enter") << int{Qt::Key_Return} << int{QDialog::Accepted};
  QTest::newRow("keypad Enter") << int{Qt::Key_Enter} << int{QDialog::Accepted};
}

void StartupTest::splashClosesOnEscAndEnter() {
  QFETCH(int, key);
  QFETCH(int, result);
  CSplashDlg splash;
  int code = -5;
  QTimer::singleShot(0, [&] { QTest::keyClick(&splash, static_cast<Qt::Key>(key)); });
  code = splash.exec();
  QCOMPARE(code, result);
  QVERIFY(!splash.isVisible());
}

void StartupTest::programEndsWhenSplashCloses() {
  // The splash window shows the picture at its top-left corner, maximised.
  bool sawSplash = false;
  OnNextModal([&](QWidget* modal) {
    auto* splash = qobject_cast<CSplashDlg*>(modal);
    QVERIFY(splash != nullptr);
    sawSplash = true;
    QVERIFY(splash->windowState().testFlag(Qt::WindowMaximized));
    const QLabel* picture = splash->findChild<QLabel*>();
    QVERIFY(picture != nullptr);
    QCOMPARE(picture->geometry(), QRect(0, 0, 1024, 768));
  });
  CScrollBitmapApp app;
  QCOMPARE(app.InitInstance(), false);
  QVERIFY(sawSplash);
}

void StartupTest::userWorkingDirectory() {
  {
    EnvScope xdg("XDG_DATA_HOME", "/data/home");
    QCOMPARE(UserWorkingDirectory(), fs::path("/data/home/lumiro"));
  }
  {
    // A relative XDG_DATA_HOME is not to be used.
    EnvScope xdg("XDG_DATA_HOME", "relative/dir");
    EnvScope home("HOME", "/home/reader");
    QCOMPARE(UserWorkingDirectory(), fs::path("/home/reader/.local/share/lumiro"));
  }
  {
    EnvScope xdg("XDG_DATA_HOME", nullptr);
    EnvScope home("HOME", "/home/reader");
    QCOMPARE(UserWorkingDirectory(), fs::path("/home/reader/.local/share/lumiro"));
  }
}

void StartupTest::workingDirectoryIsSeededOnce() {
  test::TempDir tmp;
  const fs::path oldCwd = fs::current_path();
  const fs::path shipped = tmp.path() / "share" / "weights.nn";
  fs::create_directories(shipped.parent_path());
  test::WriteFile(shipped.string(), "shipped weights\n");
  const fs::path dir = tmp.path() / "data" / "lumiro";
  const std::string weights = (dir / "weights.nn").string();
  // The first candidate does not exist: the next one is taken.
  const std::vector<fs::path> candidates{tmp.path() / "nowhere" / "weights.nn", shipped};
  const auto enter = [&] {
    std::string error;
    const int result = EnterWorkingDirectory(dir, candidates, &error);
    const fs::path entered = fs::current_path();
    fs::current_path(oldCwd);
    QCOMPARE(result, 0);
    QCOMPARE(entered, dir);
  };

  enter();
  QCOMPARE(test::ReadFile(weights), std::string("shipped weights\n"));
  QVERIFY(!fs::exists(dir / "weights.nn.partial"));

  // An untouched copy follows the shipped weights of a newer release.
  test::WriteFile(shipped.string(), "newer shipped weights\n");
  enter();
  QCOMPARE(test::ReadFile(weights), std::string("newer shipped weights\n"));

  // The user's weights are never replaced, by this release or the next.
  test::WriteFile(weights, "own weights\n");
  enter();
  QCOMPARE(test::ReadFile(weights), std::string("own weights\n"));
  test::WriteFile(shipped.string(), "third shipped weights\n");
  enter();
  QCOMPARE(test::ReadFile(weights), std::string("own weights\n"));

  // Nor is a weights file that no record says we copied.
  fs::remove(dir / "weights.nn.seeded");
  test::WriteFile(weights, "shipped weights\n");
  enter();
  QCOMPARE(test::ReadFile(weights), std::string("shipped weights\n"));
}

void StartupTest::workingDirectoryWithoutShippedWeights() {
  test::TempDir tmp;
  const fs::path oldCwd = fs::current_path();
  const fs::path dir = tmp.path() / "lumiro";
  const std::vector<fs::path> none{tmp.path() / "missing.nn"};
  QCOMPARE(EnterWorkingDirectory(dir, none), 0);
  QCOMPARE(fs::current_path(), dir);
  QVERIFY(!fs::exists(dir / "weights.nn"));
  fs::current_path(oldCwd);
}

void StartupTest::workingDirectoryThatCannotBeMade() {
  test::TempDir tmp;
  const fs::path oldCwd = fs::current_path();
  test::WriteFile(tmp.File("file"), "x");
  std::string error;
  QCOMPARE(EnterWorkingDirectory(tmp.path() / "file" / "lumiro", {}, &error), -1);
  QVERIFY(!error.empty());
  QCOMPARE(fs::current_path(), oldCwd);
}

}  // namespace lumiro

QTEST_MAIN(lumiro::StartupTest)
#include "app_startup_test.moc"
