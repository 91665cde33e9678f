// Tests of the main window: "Browse" with its checks, messages and import,
// the picture view and its scroll bars, "Recognise Text" with its progress
// bar, dialogs and editor launch, "View Result", "ClearData", "About" and
// "Exit".  Message boxes, file dialogs and the editor are scripted through
// the platform layer; the modal dialogs and the pause go through the
// window's replaceable functions, or really run where that is the point.
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "app/about_dialog.h"
#include "app/main_window.h"
#include "app/picture_dialog.h"
#include "app/session.h"
#include "io/bmp_import.h"
#include "engine/recognize_text.h"
#include "io/result_file.h"
#include "tests/app_test_util.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

const char* const kChooseNothing = "Please Select a picture file";
const char* const kNotBmp = "Please Select a .bmp file";
const char* const kLoadFailed = "Load Image Failed";
const char* const kDepth24 = "The Bmp should be  8 bit only..";
const char* const kDepthOther = "Bmp should  be  8 bit only";
const char* const kDialog = "dialog:Image Select|*.bmp";

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void freshWindow();
  void enterInPathFieldClosesWindow();

  void refusedNames_data();
  void refusedNames();
  void refusedDepthShowsPictureAndAsksAgain_data();
  void refusedDepthShowsPictureAndAsksAgain();
  void eightBitIsImportedIntoWorkingDirectory();
  void refusedImportKeepsEarlierImport();
  void droppedFileIsBrowsed();

  void recogniseText_data();
  void recogniseText();
  void recogniseTextWithEngineFailure();
  void recogniseTextBeforeImportIsRefused();
  void runLeavesWindowResponsiveInOrder();
  void runIsCancelled_data();
  void runIsCancelled();
  void successDialogClosedWithEscStillOpensEditor();
  void wholeRoadWithShippedWeights();

  void viewResultOpensEditorEvenWithoutFile();
  void clearData_data();
  void clearData();
  void aboutFromButtonAndWindowMenu();
  void exitEndsWithMinusOne();
  void exitEndsRealProcess();

 private:
  // A window wired to the test: dialogs are logged (not run), no pause.
  std::unique_ptr<MainWindow> MakeWindow();
  std::string Bmp(const std::string& name, int w, int h, int bits);

  std::unique_ptr<test::CAppSandbox> m_sandbox;
  test::CScriptedPlatform* m_platform = nullptr;  // the sandbox's
  std::unique_ptr<Session> m_session;  // the application's, shared by its windows
};

void MainWindowTest::init() {
  // The result file ($HOME/recognition.txt) and the text image file
  // (current directory) both land in the sandbox's directory.
  m_sandbox = std::make_unique<test::CAppSandbox>();
  m_platform = &m_sandbox->CPlatform();
  m_session = std::make_unique<Session>();
}

void MainWindowTest::cleanup() {
  m_session.reset();
  m_platform = nullptr;
  m_sandbox.reset();
}

std::unique_ptr<MainWindow> MainWindowTest::MakeWindow() {
  return test::MakeLoggedWindow(*m_session, *m_platform);
}

std::string MainWindowTest::Bmp(const std::string& name, int w, int h, int bits) {
  const std::string path = m_sandbox->File(name);
  test::WriteBmp(path, w, h, bits, test::PositionGrey);
  return path;
}

// ------------------------------------------------------------- the window

void MainWindowTest::freshWindow() {
  auto w = MakeWindow();
  QCOMPARE(w->windowTitle(), QString("Optical Character Recoginition"));
  QCOMPARE(w->size(), QSize(893, 608));
  QCOMPARE(w->minimumSize(), w->maximumSize());
  QVERIFY(w->findChild<QLineEdit*>("path")->text().isEmpty());
  QVERIFY(!w->findChild<QScrollBar*>("hScrollBar")->isVisible());
  QVERIFY(!w->findChild<QScrollBar*>("vScrollBar")->isVisible());
  QVERIFY(w->findChild<QProgressBar*>("progress")->isVisible());
  QCOMPARE(m_session->workingDir, m_sandbox->Dir().string());

  // Each window records the directory current when it opens.
  fs::create_directory(m_sandbox->Dir() / "other");
  fs::current_path(m_sandbox->Dir() / "other");
  auto second = MakeWindow();
  QCOMPARE(m_session->workingDir, (m_sandbox->Dir() / "other").string());
}

void MainWindowTest::enterInPathFieldClosesWindow() {
  auto w = MakeWindow();
  QLineEdit* path = w->findChild<QLineEdit*>("path");
  path->setFocus();
  QTest::keyClick(path, Qt::Key_Return);
  QVERIFY(!w->isVisible());
  QCOMPARE(w->result(), int{QDialog::Accepted});
  QVERIFY(m_platform->log.empty());  // not a Browse or any other command
}

// ----------------------------------------------------------------- Browse

void MainWindowTest::refusedNames_data() {
  QTest::addColumn<QString>("file");  // created as an 8-bit bitmap unless "junk" or "missing"
  QTest::addColumn<QString>("message");
  QTest::newRow("nothing chosen") << "" << kChooseNothing;
  QTest::newRow("upper-case BMP") << "page.BMP" << kNotBmp;
  QTest::newRow("other extension") << "page.png" << kNotBmp;
  QTest::newRow("not a bitmap") << "junk.bmp" << kLoadFailed;
  QTest::newRow("no such file") << "missing.bmp" << kLoadFailed;
}

void MainWindowTest::refusedNames() {
  QFETCH(QString, file);
  QFETCH(QString, message);
  std::string chosen;
  if (!file.isEmpty()) {
    chosen = m_sandbox->File(file.toStdString());
    if (file == "junk.bmp") {
      test::WriteFile(chosen, "this is not a picture");
    } else if (file != "missing.bmp") {
      test::WriteBmp(chosen, 40, 30, 8, test::PositionGrey);
    }
  }
  // A picture from an earlier selection is released by the new one.
  auto w = MakeWindow();
  m_platform->rec.chosenFiles = {Bmp("earlier.bmp", 50, 50, 8), chosen};
  w->Browse();
  QVERIFY(!w->Picture().isNull());
  const std::string earlierDir = m_session->recognitionDir;
  const std::string earlierText = test::ReadFile(m_sandbox->File("charx.txt"));
  m_platform->log.clear();

  w->Browse();
  QCOMPARE(m_platform->log, (Log{kDialog, std::string("message:") + message.toStdString()}));
  QCOMPARE(w->findChild<QLineEdit*>("path")->text(), QString::fromStdString(chosen));
  QVERIFY(w->Picture().isNull());
  // The earlier import stays in place.
  QCOMPARE(m_session->recognitionDir, earlierDir);
  QCOMPARE(test::ReadFile(m_sandbox->File("charx.txt")), earlierText);
}

void MainWindowTest::refusedDepthShowsPictureAndAsksAgain_data() {
  QTest::addColumn<int>("bits");
  QTest::addColumn<QString>("message");
  QTest::newRow("24") << 24 << kDepth24;
  QTest::newRow("1") << 1 << kDepthOther;
  QTest::newRow("4") << 4 << kDepthOther;
  QTest::newRow("32") << 32 << kDepthOther;
}

void MainWindowTest::refusedDepthShowsPictureAndAsksAgain() {
  QFETCH(int, bits);
  QFETCH(QString, message);
  auto w = MakeWindow();
  const std::string refused = Bmp("deep.bmp", 120, 90, bits);
  QSize shownAtMessage;
  QString pathAtMessage;
  m_platform->onMessage = [&](const std::string& text) {
    if (text == message.toStdString()) {
      shownAtMessage = w->Picture().size();
      pathAtMessage = w->findChild<QLineEdit*>("path")->text();
    }
  };

  // Refused, asked again, then nothing chosen ends the loop.
  m_platform->rec.chosenFiles = {refused, ""};
  w->Browse();
  QCOMPARE(m_platform->log, (Log{kDialog, "message:" + message.toStdString(), kDialog,
                                 std::string("message:") + kChooseNothing}));
  QCOMPARE(shownAtMessage, QSize(120, 90));  // the picture was shown before the refusal
  QCOMPARE(pathAtMessage, QString::fromStdString(refused));
  QVERIFY(w->Picture().isNull());
  QVERIFY(m_session->recognitionDir.empty());
  QVERIFY(!fs::exists(m_sandbox->File("charx.txt")));

  // Refused, then an 8-bit bitmap in the repeated dialog is imported.
  m_platform->log.clear();
  const std::string page = Bmp("page.bmp", 64, 48, 8);
  m_platform->rec.chosenFiles = {refused, page};
  w->Browse();
  QCOMPARE(m_platform->log, (Log{kDialog, "message:" + message.toStdString(), kDialog}));
  QCOMPARE(m_session->bitmapPath, page);
  QCOMPARE(m_session->recognitionDir, m_sandbox->Dir().string());
  QVERIFY(fs::exists(m_sandbox->File("charx.txt")));
}

void MainWindowTest::eightBitIsImportedIntoWorkingDirectory() {
  // The window records the working directory; the import writes there even
  // when the bitmap lies elsewhere.
  fs::create_directory(m_sandbox->Dir() / "pages");
  const std::string page = m_sandbox->File("pages/scan.bmp");
  test::WriteBmp(page, 70, 20, 8, [](int row, int col) { return row == 5 && col > 3 ? 0 : 255; });
  auto w = MakeWindow();
  m_platform->rec.chosenFiles = {page};
  w->Browse();

  QCOMPARE(m_platform->log, Log{kDialog});
  QCOMPARE(w->Picture().size(), QSize(70, 20));
  QCOMPARE(m_session->bitmapPath, page);
  QCOMPARE(m_session->recognitionDir, m_session->workingDir);
  QCOMPARE(m_session->workingDir, m_sandbox->Dir().string());
  // Enlarged to multiples of 16: 32 rows of 80 values.
  const std::string text = test::ReadFile(m_sandbox->File("charx.txt"));
  QVERIFY(text.rfind("32\n80\n", 0) == 0);
}

void MainWindowTest::refusedImportKeepsEarlierImport() {
  auto w = MakeWindow();
  m_platform->rec.chosenFiles = {Bmp("good.bmp", 32, 32, 8)};
  w->Browse();
  const std::string earlier = test::ReadFile(m_sandbox->File("charx.txt"));
  QVERIFY(!earlier.empty());

  // An 8-bit bitmap that shows as a picture but that the import refuses
  // (run-length compressed): the user is told why, and the earlier text
  // image file stays for "Recognise Text".
  std::vector<uint8_t> b(54 + 1024, 0);
  const uint8_t rle[] = {4, 0x80, 0, 0, 4, 0x10, 0, 0, 0, 1};
  b.insert(b.end(), std::begin(rle), std::end(rle));
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54 + 1024);
  put32(14, 40);
  put32(18, 4);
  put32(22, 2);
  b[26] = 1, b[28] = 8, b[30] = 1;  // planes, bits, BI_RLE8
  put32(34, sizeof rle);
  for (int i = 0; i < 256; ++i)
    b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<uint8_t>(i);
  const std::string rlePath = m_sandbox->File("packed.bmp");
  test::WriteFile(rlePath, std::string(b.begin(), b.end()));
  m_platform->log.clear();
  m_platform->rec.chosenFiles = {rlePath};
  w->Browse();

  QCOMPARE(w->Picture().size(), QSize(4, 2));
  QCOMPARE(m_platform->log,
           (Log{kDialog, "message:" + rlePath +
                             ": compressed (RLE8); only uncompressed bitmaps can be imported"}));
  QCOMPARE(test::ReadFile(m_sandbox->File("charx.txt")), earlier);
}

void MainWindowTest::droppedFileIsBrowsed() {
  auto w = MakeWindow();
  auto drop = [&](const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    // The window takes the drag, then the drop.
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &event);
    QVERIFY(event.isAccepted());
    QCoreApplication::processEvents();
  };

  // Same checks and messages; after a refused depth the file dialog opens.
  drop(Bmp("colour.bmp", 30, 30, 24));
  QCOMPARE(m_platform->log, (Log{std::string("message:") + kDepth24, kDialog,
                                 std::string("message:") + kChooseNothing}));
  m_platform->log.clear();
  drop(m_sandbox->File("notes.txt"));
  QCOMPARE(m_platform->log, Log{std::string("message:") + kNotBmp});

  // An 8-bit page is imported without any dialog.
  m_platform->log.clear();
  const std::string page = Bmp("page.bmp", 30, 30, 8);
  drop(page);
  QVERIFY(m_platform->log.empty());
  QCOMPARE(m_session->bitmapPath, page);
  QVERIFY(fs::exists(m_sandbox->File("charx.txt")));
}

// --------------------------------------------------------- Recognise Text

void MainWindowTest::recogniseText_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<bool>("success");
  QTest::newRow("success") << 0 << true;
  QTest::newRow("input failure") << 1 << false;
  QTest::newRow("character failure") << -1 << false;
}

void MainWindowTest::recogniseText() {
  QFETCH(int, status);
  QFETCH(bool, success);
  auto w = MakeWindow();
  auto* bar = w->findChild<QProgressBar*>("progress");
  m_session->recognitionDir = "/pages/import";
  m_session->importThreshold = 77;
  // A failed run before leaves the bar at 90; the new run shows it again.
  bar->hide();

  // The bar's value each time it moved, seen on the window's thread.
  std::vector<int> shown;
  QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
    shown.push_back(bar->isVisible() && bar->minimum() == 0 && bar->maximum() == 100 ? value : -1);
  });
  w->SetRecognizer([&](const std::string& text, const std::string& weights, int threshold,
                       CProgress& progress) {
    m_platform->log.push_back("run:" + text + "|" + weights + "|" + std::to_string(threshold));
    for (int pos : {10, 30, 50, 60, 90}) progress.SetPos(pos);
    return status;
  });
  w->SetPause([&](int ms) {
    m_platform->log.push_back("pause:" + std::to_string(ms) + " at " +
                              std::to_string(bar->value()) + (bar->isVisible() ? "" : " hidden"));
  });
  w->findChild<QPushButton*>("recognise")->click();

  QCOMPARE(m_session->textImagePath, std::string("/pages/import/charx.txt"));
  QCOMPARE(m_session->weightsPath, std::string("/pages/import/weights.nn"));
  QCOMPARE(std::vector<int>(shown.begin(), shown.begin() + std::min<size_t>(shown.size(), 5)),
           (std::vector<int>{10, 30, 50, 60, 90}));
  const std::string run = "run:/pages/import/charx.txt|/pages/import/weights.nn|77";
  if (success) {
    // 100, one second, bar hidden, Success, then the editor on the result.
    QCOMPARE(m_platform->log,
             (Log{run, "pause:1000 at 100", "success:Success", "editor:" + DefaultResultPath()}));
    QVERIFY(!bar->isVisible());
  } else {
    QCOMPARE(m_platform->log, (Log{run, "failure:Failure"}));
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 90);
  }
}

void MainWindowTest::recogniseTextWithEngineFailure() {
  // The real engine on a text image file it rejects.
  const fs::path dir = m_sandbox->Dir() / "import";
  fs::create_directory(dir);
  test::WriteFile((dir / "charx.txt").string(), "no height\n");
  m_session->recognitionDir = dir.string();
  auto w = MakeWindow();
  w->findChild<QPushButton*>("recognise")->click();

  QCOMPARE(m_platform->log, (Log{"message:Invalid height on line 1 of file", "failure:Failure"}));
  auto* bar = w->findChild<QProgressBar*>("progress");
  QVERIFY(bar->isVisible());
  QCOMPARE(bar->value(), 90);
  QVERIFY(!fs::exists(DefaultResultPath()));
}

void MainWindowTest::recogniseTextBeforeImportIsRefused() {
  // No page imported yet, not even by an earlier window: nothing is read
  // (no "/charx.txt"), no run, no bar, no Failure dialog; after an import
  // the same window recognises.
  auto w = MakeWindow();
  auto* bar = w->findChild<QProgressBar*>("progress");
  bar->hide();
  std::vector<std::string> runs;
  w->SetRecognizer([&](const std::string& text, const std::string&, int, CProgress&) {
    runs.push_back(text);
    return 0;
  });
  w->findChild<QPushButton*>("recognise")->click();
  QCOMPARE(m_platform->log, Log{"message:Click on Browse Button first"});
  QVERIFY(runs.empty());
  QVERIFY(!bar->isVisible());
  QVERIFY(m_session->textImagePath.empty());

  m_platform->rec.chosenFiles = {Bmp("page.bmp", 32, 32, 8)};
  w->Browse();
  w->findChild<QPushButton*>("recognise")->click();
  QCOMPARE(runs, std::vector<std::string>{m_sandbox->File("charx.txt")});
}

namespace {

// Runs `action` on the window's thread once `condition` holds (looked at
// every 5 ms); gives up after 10 s.  Stops looking when destroyed.
class WhenTrue {
 public:
  WhenTrue(std::function<bool()> condition, std::function<void()> action) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this, condition, action, deadline] {
      if (condition()) {
        m_timer.stop();
        action();
      } else if (std::chrono::steady_clock::now() > deadline) {
        m_timer.stop();
      }
    });
    m_timer.start(5);
  }

 private:
  QTimer m_timer;
};

// Waits on the worker until `condition` holds, for at most 10 s.
void WaitOnWorker(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  std::atomic<int> paints{0};

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

void MainWindowTest::runLeavesWindowResponsiveInOrder() {
  // The recognizer runs on another thread and blocks until the window has
  // painted while it waits; its positions and messages reach the window's
  // thread in the order it made them, each message before it goes on.
  auto w = MakeWindow();
  m_session->recognitionDir = m_sandbox->Dir().string();
  auto* bar = w->findChild<QProgressBar*>("progress");
  Log& log = m_platform->log;
  QObject::connect(bar, &QProgressBar::valueChanged, bar,
                   [&](int value) { log.push_back("bar:" + std::to_string(value)); });
  const QThread* windowThread = QThread::currentThread();
  bool messagesOnWindowThread = true;
  m_platform->onMessage = [&](const std::string&) {
    messagesOnWindowThread = messagesOnWindowThread && QThread::currentThread() == windowThread;
  };
  PaintCounter counter;
  w->installEventFilter(&counter);

  std::atomic<bool> waiting{false}, released{false};
  bool onWindowThread = true;
  w->SetRecognizer([&](const std::string&, const std::string&, int, CProgress& progress) {
    onWindowThread = QThread::currentThread() == windowThread;
    progress.SetPos(10);
    ShowMessage("first");  // returns once the message has been shown
    progress.SetPos(30);
    waiting = true;
    WaitOnWorker([&] { return released.load(); });
    ShowMessage("second");
    progress.SetPos(90);
    return kRunCharFailed;
  });
  int paintsBefore = 0;
  WhenTrue asked([&] { return waiting.load(); },
                 [&] {
                   paintsBefore = counter.paints;
                   w->update();
                 });
  WhenTrue painted([&] { return waiting && counter.paints > paintsBefore; },
                   [&] {
                     log.push_back("painted while the run waits");
                     released = true;
                   });
  w->RecogniseText();

  QVERIFY(!onWindowThread);
  QVERIFY(messagesOnWindowThread);
  QCOMPARE(log, (Log{"bar:10", "message:first", "bar:30", "painted while the run waits",
                     "message:second", "bar:90", "failure:Failure"}));
}

void MainWindowTest::runIsCancelled_data() {
  QTest::addColumn<bool>("closeWindow");  // else Esc
  QTest::addColumn<bool>("realEngine");   // the engine itself sees the cancellation
  QTest::newRow("Esc") << false << false;
  QTest::newRow("window closed") << true << false;
  QTest::newRow("Esc, real engine") << false << true;
}

void MainWindowTest::runIsCancelled() {
  QFETCH(bool, closeWindow);
  QFETCH(bool, realEngine);
  fs::copy_file(fs::path(LUMIRO_SOURCE_DATA_DIR) / "weights.nn", m_sandbox->Dir() / "weights.nn");
  auto w = MakeWindow();
  m_platform->rec.chosenFiles = {(fs::path(LUMIRO_SOURCE_DATA_DIR) / "example.bmp").string()};
  w->Browse();
  m_platform->log.clear();
  auto* bar = w->findChild<QProgressBar*>("progress");

  std::atomic<bool> waiting{false};
  bool cancelSeen = false;
  w->SetRecognizer([&](const std::string& text, const std::string& weights, int threshold,
                       CProgress& progress) {
    progress.SetPos(10);
    waiting = true;
    WaitOnWorker([&] { return progress.IsCancelled(); });
    cancelSeen = progress.IsCancelled();
    if (realEngine) return RecognizeText(text, weights, threshold, progress);
    return cancelSeen ? kRunCancelled : kRunOk;
  });
  WhenTrue cancel([&] { return waiting.load(); },
                  [&] {
                    if (closeWindow) {
                      w->close();
                    } else {
                      QTest::keyClick(w.get(), Qt::Key_Escape);
                    }
                  });
  w->RecogniseText();

  QVERIFY(cancelSeen);
  // Nothing shown, nothing written; the bar empty as before any run; Esc
  // leaves the window open.
  QCOMPARE(m_platform->log, Log{});
  QVERIFY(!fs::exists(DefaultResultPath()));
  QCOMPARE(bar->value(), bar->minimum() - 1);
  QCOMPARE(w->isVisible(), !closeWindow);
  if (!closeWindow) {
    // And the next run goes ahead.
    w->SetRecognizer([](const std::string&, const std::string&, int, CProgress&) { return 1; });
    w->RecogniseText();
    QCOMPARE(m_platform->log, Log{"failure:Failure"});
  }
}

void MainWindowTest::successDialogClosedWithEscStillOpensEditor() {
  auto w = MakeWindow();
  m_session->recognitionDir = m_sandbox->Dir().string();
  w->SetDialogRunner([](QDialog& d) { d.exec(); });  // really modal
  w->SetRecognizer([](const std::string&, const std::string&, int, CProgress&) { return 0; });
  std::string seen;
  test::NextModal answer([&](QWidget* modal) {
    seen = modal->windowTitle().toStdString();
    // Nothing may start before the dialog has closed.
    if (!m_platform->rec.editorLaunches.empty()) seen += " after editor";
  });
  w->RecogniseText();
  QCOMPARE(seen, std::string("Success"));
  QCOMPARE(m_platform->rec.editorLaunches, (std::vector<std::string>{DefaultResultPath()}));
}

void MainWindowTest::wholeRoadWithShippedWeights() {
  const fs::path weights = fs::path(LUMIRO_SOURCE_DATA_DIR) / "weights.nn";
  const fs::path example = fs::path(LUMIRO_SOURCE_DATA_DIR) / "example.bmp";
  // Both are in the repository: missing, they are a fault.
  if (!fs::exists(weights) || !fs::exists(example)) {
    QFAIL("no shipped weights or example page");
  }
  fs::copy_file(weights, m_sandbox->Dir() / "weights.nn");
  auto w = MakeWindow();
  m_platform->rec.chosenFiles = {example.string()};
  w->Browse();
  QCOMPARE(m_platform->log, Log{kDialog});
  w->RecogniseText();

  QCOMPARE(m_platform->log,
           (Log{kDialog, "pause:1000", "success:Success", "editor:" + DefaultResultPath()}));
  const std::string text = test::ReadFile(DefaultResultPath());
  QVERIFY(text.size() > 10);
  QVERIFY(text.ends_with("\n\n\n"));
}

// ------------------------------------------------------- the other commands

void MainWindowTest::viewResultOpensEditorEvenWithoutFile() {
  auto w = MakeWindow();
  QVERIFY(!fs::exists(DefaultResultPath()));
  w->findChild<QPushButton*>("viewResult")->click();
  QCOMPARE(m_platform->log, Log{"editor:" + m_sandbox->File("recognition.txt")});
}

void MainWindowTest::clearData_data() {
  QTest::addColumn<bool>("yes");
  QTest::addColumn<bool>("fileBefore");
  QTest::newRow("yes") << true << true;
  QTest::newRow("no") << false << true;
  QTest::newRow("yes without a file") << true << false;
}

void MainWindowTest::clearData() {
  QFETCH(bool, yes);
  QFETCH(bool, fileBefore);
  const std::string result = DefaultResultPath();
  if (fileBefore) test::WriteFile(result, "first page\n\n\n");
  auto w = MakeWindow();
  m_platform->rec.yesNoAnswers = {yes};
  w->findChild<QPushButton*>("clearData")->click();

  QCOMPARE(
      m_platform->log,
      Log{"question:yes,no|Are You sure u want to remove the Recognition Text File in C drive"});
  if (yes) {
    QVERIFY(!fs::exists(result));
  } else {
    QCOMPARE(test::ReadFile(result), std::string("first page\n\n\n"));
  }
}

void MainWindowTest::aboutFromButtonAndWindowMenu() {
  auto w = MakeWindow();
  QString texts;
  w->SetDialogRunner([&](QDialog& d) {
    m_platform->log.push_back(test::DescribeDialog(d));
    for (const QLabel* label : d.findChildren<QLabel*>()) texts += label->text() + "|";
  });
  w->findChild<QPushButton*>("about")->click();
  w->AboutAction()->trigger();  // the window menu's item (context menu and F1)
  QCOMPARE(m_platform->log, (Log{"about:Information", "about:Information"}));
  QCOMPARE(w->AboutAction()->text(), QString("&About Lumiro"));
  QCOMPARE(w->AboutAction()->shortcut(), QKeySequence(Qt::Key_F1));
  QVERIFY(texts.contains("Times New Roman Recognition Demo|"));
  QVERIFY(texts.contains("Comapany Website|"));
}

void MainWindowTest::exitEndsWithMinusOne() {
  auto w = MakeWindow();
  std::vector<int> statuses;
  w->SetExitFunction([&](int status) { statuses.push_back(status); });
  w->findChild<QPushButton*>("exit")->click();
  QCOMPARE(statuses, std::vector<int>{-1});
  QVERIFY(m_platform->log.empty());  // nothing asked
}

void MainWindowTest::exitEndsRealProcess() {
  // This program again, clicking a real "Exit" (see main below).
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {"--click-exit"});
  QVERIFY(child.waitForFinished(30000));
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QCOMPARE(child.exitCode(), 255);  // -1
}

}  // namespace lumiro

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 2 && std::string(argv[1]) == "--click-exit") {
    lumiro::Session session;
    lumiro::MainWindow w(session);
    w.show();
    w.findChild<QPushButton*>("exit")->click();
    return 0;  // not reached
  }
  lumiro::MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "app_main_window_test.moc"
