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
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/ScrollBitmapDlg.h"
#include "app/completed.h"
#include "app/inter.h"
#include "engine/bitmap_import.h"
#include "engine/result_file.h"
#include "app/app_state.h"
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

// A picture whose every pixel tells where it is.
int Grey(int row, int col) {
  return (row * 7 + col * 3) % 256;
}

// What a dialog run by the window was.
std::string Describe(const QDialog& dialog) {
  if (qobject_cast<const CCompletedDlg*>(&dialog) != nullptr)
    return "success:" + dialog.windowTitle().toStdString();
  if (qobject_cast<const CInterDlg*>(&dialog) != nullptr)
    return "failure:" + dialog.windowTitle().toStdString();
  if (qobject_cast<const CAboutDlg*>(&dialog) != nullptr)
    return "about:" + dialog.windowTitle().toStdString();
  return "other";
}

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

  void scrollBarsMoveOnlyOnThumbTopAndBottom();
  void newSelectionResetsOffsets();
  void smallPictureIsCentredWithoutBars();

  void recogniseText_data();
  void recogniseText();
  void recogniseTextWithEngineFailure();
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
  std::unique_ptr<CScrollBitmapDlg> MakeWindow();
  std::string Bmp(const std::string& name, int w, int h, int bits);

  std::unique_ptr<test::TempDir> m_dir;
  std::unique_ptr<test::CScriptedPlatform> m_platform;
  std::optional<fs::path> m_oldCwd;
  std::string m_oldHome;
};

void MainWindowTest::init() {
  m_dir = std::make_unique<test::TempDir>();
  m_oldCwd = fs::current_path();
  m_oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  // The result file ($HOME/recognition.txt) and the text image file
  // (current directory) both land in the temporary directory.
  setenv("HOME", m_dir->path().c_str(), 1);
  fs::current_path(m_dir->path());
  ResetProcessState();
  m_platform = std::make_unique<test::CScriptedPlatform>();
  SetPlatform(m_platform.get());
  SetDiagnosticStream(nullptr);  // the per-character lines of real runs
}

void MainWindowTest::cleanup() {
  SetPlatform(nullptr);
  SetDiagnosticStream(stdout);
  fs::current_path(*m_oldCwd);
  setenv("HOME", m_oldHome.c_str(), 1);
  m_platform.reset();
  m_dir.reset();
}

std::unique_ptr<CScrollBitmapDlg> MainWindowTest::MakeWindow() {
  auto w = std::make_unique<CScrollBitmapDlg>();
  w->SetDialogRunner([this](QDialog& d) { m_platform->log.push_back(Describe(d)); });
  w->SetPause([this](int ms) { m_platform->log.push_back("pause:" + std::to_string(ms)); });
  w->show();
  return w;
}

std::string MainWindowTest::Bmp(const std::string& name, int w, int h, int bits) {
  const std::string path = m_dir->File(name);
  test::WriteBmp(path, w, h, bits, Grey);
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
  QCOMPARE(g_workingDir, m_dir->path().string());

  // Each window records the directory current when it opens.
  fs::create_directory(m_dir->path() / "other");
  fs::current_path(m_dir->path() / "other");
  auto second = MakeWindow();
  QCOMPARE(g_workingDir, (m_dir->path() / "other").string());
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
    chosen = m_dir->File(file.toStdString());
    if (file == "junk.bmp") {
      test::WriteFile(chosen, "this is not a picture");
    } else if (file != "missing.bmp") {
      test::WriteBmp(chosen, 40, 30, 8, Grey);
    }
  }
  // A picture from an earlier selection is released by the new one.
  auto w = MakeWindow();
  m_platform->rec.chosenFiles = {Bmp("earlier.bmp", 50, 50, 8), chosen};
  w->OnBrowse();
  QVERIFY(!w->Picture().isNull());
  const std::string earlierDir = g_recognitionDir;
  const std::string earlierText = test::ReadFile(m_dir->File("charx.txt"));
  m_platform->log.clear();

  w->OnBrowse();
  QCOMPARE(m_platform->log, (Log{kDialog, std::string("message:") + message.toStdString()}));
  QCOMPARE(w->findChild<QLineEdit*>("path")->text(), QString::fromStdString(chosen));
  QVERIFY(w->Picture().isNull());
  // The earlier import stays in place.
  QCOMPARE(g_recognitionDir, earlierDir);
  QCOMPARE(test::ReadFile(m_dir->File("charx.txt")), earlierText);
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
  w->OnBrowse();
  QCOMPARE(m_platform->log, (Log{kDialog, "message:" + message.toStdString(), kDialog,
                                 std::string("message:") + kChooseNothing}));
  QCOMPARE(shownAtMessage, QSize(120, 90));  // the picture was shown before the refusal
  QCOMPARE(pathAtMessage, QString::fromStdString(refused));
  QVERIFY(w->Picture().isNull());
  QVERIFY(g_recognitionDir.empty());
  QVERIFY(!fs::exists(m_dir->File("charx.txt")));

  // Refused, then an 8-bit bitmap in the repeated dialog is imported.
  m_platform->log.clear();
  const std::string page = Bmp("page.bmp", 64, 48, 8);
  m_platform->rec.chosenFiles = {refused, page};
  w->OnBrowse();
  QCOMPARE(m_platform->log, (Log{kDialog, "message:" + message.toStdString(), kDialog}));
  QCOMPARE(g_bitmapPath, page);
  QCOMPARE(g_recognitionDir, m_dir->path().string());
  QVERIFY(fs::exists(m_dir->File("charx.txt")));
}

void MainWindowTest::eightBitIsImportedIntoWorkingDirectory() {
  // The window records the working directory; the import writes there even
  // when the bitmap lies elsewhere.
  fs::create_directory(m_dir->path() / "pages");
  const std::string page = m_dir->File("pages/scan.bmp");
  test::WriteBmp(page, 70, 20, 8, [](int row, int col) { return row == 5 && col > 3 ? 0 : 255; });
  auto w = MakeWindow();
  m_platform->rec.chosenFiles = {page};
  w->OnBrowse();

  QCOMPARE(m_platform->log, Log{kDialog});
  QCOMPARE(w->Picture().size(), QSize(70, 20));
  QCOMPARE(g_bitmapPath, page);
  QCOMPARE(g_recognitionDir, g_workingDir);
  QCOMPARE(g_workingDir, m_dir->path().string());
  // Enlarged to multiples of 16: 32 rows of 80 values.
  const std::string text = test::ReadFile(m_dir->File("charx.txt"));
  QVERIFY(text.rfind("32\n80\n", 0) == 0);
}

void MainWindowTest::refusedImportKeepsEarlierImport() {
  auto w = MakeWindow();
  m_platform->rec.chosenFiles = {Bmp("good.bmp", 32, 32, 8)};
  w->OnBrowse();
  const std::string earlier = test::ReadFile(m_dir->File("charx.txt"));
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
  const std::string rlePath = m_dir->File("packed.bmp");
  test::WriteFile(rlePath, std::string(b.begin(), b.end()));
  m_platform->log.clear();
  m_platform->rec.chosenFiles = {rlePath};
  w->OnBrowse();

  QCOMPARE(w->Picture().size(), QSize(4, 2));
  QCOMPARE(m_platform->log.size(), size_t{2});
  QVERIFY(m_platform->log[1].rfind("message:", 0) == 0);
  QCOMPARE(test::ReadFile(m_dir->File("charx.txt")), earlier);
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
  drop(m_dir->File("notes.txt"));
  QCOMPARE(m_platform->log, Log{std::string("message:") + kNotBmp});

  // An 8-bit page is imported without any dialog.
  m_platform->log.clear();
  const std::string page = Bmp("page.bmp", 30, 30, 8);
  drop(page);
  QVERIFY(m_platform->log.empty());
  QCOMPARE(g_bitmapPath, page);
  QVERIFY(fs::exists(m_dir->File("charx.txt")));
}

// ------------------------------------------------------ view and scrolling

void MainWindowTest::scrollBarsMoveOnlyOnThumbTopAndBottom() {
  auto w = MakeWindow();
  const int pw = 900, ph = 700;
  m_platform->rec.chosenFiles = {Bmp("big.bmp", pw, ph, 8)};
  w->OnBrowse();

  const QRect view = w->ViewRect();
  QCOMPARE(view, QRect(16, 146, 679, 447));  // the picture frame's interior
  auto* hBar = w->findChild<QScrollBar*>("hScrollBar");
  auto* vBar = w->findChild<QScrollBar*>("vScrollBar");
  QVERIFY(hBar->isVisible() && vBar->isVisible());
  QCOMPARE(vBar->geometry(), QRect(view.right() + 1, view.top(), 18, view.height()));
  QCOMPARE(hBar->geometry(), QRect(view.left(), view.bottom() + 1, view.width(), 18));
  QCOMPARE(hBar->maximum(), pw - view.width());
  QCOMPARE(vBar->maximum(), ph - view.height());

  // The painted view: its corners show the picture at the offsets.
  auto expectCorners = [&](int hPos, int vPos) {
    const QImage shot = w->grab(view).toImage();
    QCOMPARE(qGray(shot.pixel(0, 0)), Grey(vPos, hPos));
    QCOMPARE(qGray(shot.pixel(view.width() - 1, view.height() - 1)),
             Grey(vPos + view.height() - 1, hPos + view.width() - 1));
  };
  expectCorners(0, 0);

  // Arrows and shaft do nothing.
  for (auto action : {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderPageStepAdd}) {
    vBar->triggerAction(action);
    hBar->triggerAction(action);
  }
  QCOMPARE(w->VerticalOffset(), 0);
  QCOMPARE(w->HorizontalOffset(), 0);
  QCOMPARE(vBar->value(), 0);
  QCOMPARE(hBar->value(), 0);

  // Bottom: the last row at the view's bottom edge; right end likewise.
  vBar->triggerAction(QAbstractSlider::SliderToMaximum);
  hBar->triggerAction(QAbstractSlider::SliderToMaximum);
  QCOMPARE(w->VerticalOffset(), ph - view.height());
  QCOMPARE(w->HorizontalOffset(), pw - view.width());
  QCOMPARE(vBar->value(), ph - view.height());
  expectCorners(pw - view.width(), ph - view.height());

  // Dragging the thumb follows it; the arrows still do nothing.
  vBar->setSliderDown(true);
  vBar->setSliderPosition(37);
  vBar->setSliderDown(false);
  QCOMPARE(w->VerticalOffset(), 37);
  vBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  QCOMPARE(w->VerticalOffset(), 37);
  QCOMPARE(vBar->value(), 37);

  // A move that is not a drag (wheel, "Scroll here") is like the arrows.
  hBar->setSliderPosition(5);
  QCOMPARE(w->HorizontalOffset(), pw - view.width());
  QCOMPARE(hBar->value(), pw - view.width());

  // Top: the first row at the top edge.
  vBar->triggerAction(QAbstractSlider::SliderToMinimum);
  hBar->triggerAction(QAbstractSlider::SliderToMinimum);
  expectCorners(0, 0);
}

void MainWindowTest::newSelectionResetsOffsets() {
  auto w = MakeWindow();
  const std::string big = Bmp("big.bmp", 900, 700, 24);
  m_platform->rec.chosenFiles = {big, ""};
  int offsetsAtMessage = -1;
  m_platform->onMessage = [&](const std::string& text) {
    if (text == kDepth24) {
      // Scroll while the refusal is on screen; the repeated selection
      // starts from offset 0 again.
      w->OnVScroll(kScrollBottom, 0);
      w->OnHScroll(kScrollThumbTrack, 12);
    } else {
      offsetsAtMessage = w->VerticalOffset() + w->HorizontalOffset();
    }
  };
  w->OnBrowse();
  QCOMPARE(offsetsAtMessage, 0);
}

void MainWindowTest::smallPictureIsCentredWithoutBars() {
  auto w = MakeWindow();
  m_platform->rec.chosenFiles = {Bmp("small.bmp", 101, 51, 8)};
  w->OnBrowse();
  QVERIFY(!w->findChild<QScrollBar*>("hScrollBar")->isVisible());
  QVERIFY(!w->findChild<QScrollBar*>("vScrollBar")->isVisible());

  // (679 - 101) / 2 = 289 and (447 - 51) / 2 = 198 pixels from the view's
  // corner; only the picture's pixels are painted.
  const QImage shot = w->grab(w->ViewRect()).toImage();
  const QRgb background = w->palette().window().color().rgb();
  QCOMPARE(qGray(shot.pixel(289, 198)), Grey(0, 0));
  QCOMPARE(qGray(shot.pixel(289 + 100, 198 + 50)), Grey(50, 100));
  QCOMPARE(shot.pixel(288, 198), background);
  QCOMPARE(shot.pixel(289 + 101, 198), background);
  QCOMPARE(shot.pixel(289, 198 + 51), background);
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
  g_recognitionDir = "/pages/import";
  // A failed run before leaves the bar at 90; the new run shows it again.
  bar->hide();

  std::vector<int> shown;  // the bar's value each time the run moved it
  w->SetRecognizer([&](const std::string& text, const std::string& weights, CProgress& progress) {
    m_platform->log.push_back("run:" + text + "|" + weights);
    for (int pos : {10, 30, 50, 60, 90}) {
      progress.SetPos(pos);
      shown.push_back(
          bar->isVisible() && bar->minimum() == 0 && bar->maximum() == 100 ? bar->value() : -1);
    }
    return status;
  });
  w->SetPause([&](int ms) {
    m_platform->log.push_back("pause:" + std::to_string(ms) + " at " +
                              std::to_string(bar->value()) + (bar->isVisible() ? "" : " hidden"));
  });
  w->findChild<QPushButton*>("recognise")->click();

  QCOMPARE(g_textImagePath, std::string("/pages/import/charx.txt"));
  QCOMPARE(g_weightsPath, std::string("/pages/import/weights.nn"));
  QCOMPARE(shown, (std::vector<int>{10, 30, 50, 60, 90}));
  const std::string run = "run:/pages/import/charx.txt|/pages/import/weights.nn";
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
  const fs::path dir = m_dir->path() / "import";
  fs::create_directory(dir);
  test::WriteFile((dir / "charx.txt").string(), "no height\n");
  g_recognitionDir = dir.string();
  auto w = MakeWindow();
  w->findChild<QPushButton*>("recognise")->click();

  QCOMPARE(m_platform->log, (Log{"message:Invalid height on line 1 of file", "failure:Failure"}));
  auto* bar = w->findChild<QProgressBar*>("progress");
  QVERIFY(bar->isVisible());
  QCOMPARE(bar->value(), 90);
  QVERIFY(!fs::exists(DefaultResultPath()));
}

void MainWindowTest::successDialogClosedWithEscStillOpensEditor() {
  auto w = MakeWindow();
  w->SetDialogRunner([](QDialog& d) { d.exec(); });  // really modal
  w->SetRecognizer([](const std::string&, const std::string&, CProgress&) { return 0; });
  std::string seen;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    seen = modal != nullptr ? modal->windowTitle().toStdString() : "none";
    // Nothing may start before the dialog has closed.
    if (!m_platform->rec.editorLaunches.empty()) seen += " after editor";
    if (modal != nullptr) QTest::keyClick(modal, Qt::Key_Escape);
  });
  w->OnRecogniseText();
  QCOMPARE(seen, std::string("Success"));
  QCOMPARE(m_platform->rec.editorLaunches, (std::vector<std::string>{DefaultResultPath()}));
}

void MainWindowTest::wholeRoadWithShippedWeights() {
  const fs::path weights = fs::path(LUMIRO_SOURCE_DATA_DIR) / "weights.nn";
  const fs::path example = fs::path(LUMIRO_SOURCE_DATA_DIR) / "example.bmp";
  if (!fs::exists(weights) || !fs::exists(example)) {
    QSKIP("no shipped weights or example page");
  }
  fs::copy_file(weights, m_dir->path() / "weights.nn");
  auto w = MakeWindow();
  m_platform->rec.chosenFiles = {example.string()};
  w->OnBrowse();
  QCOMPARE(m_platform->log, Log{kDialog});
  w->OnRecogniseText();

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
  QCOMPARE(m_platform->log, Log{"editor:" + m_dir->File("recognition.txt")});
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
    m_platform->log.push_back(Describe(d));
    for (const QLabel* label : d.findChildren<QLabel*>()) texts += label->text() + "|";
  });
  w->findChild<QPushButton*>("about")->click();
  w->AboutAction()->trigger();  // the window menu's item (context menu and F1)
  w->OnSysCommand(CScrollBitmapDlg::kIdmAboutBox | 0x3);  // low bits are ignored
  w->OnSysCommand(0xF060);                                // another command: nothing
  QCOMPARE(m_platform->log, (Log{"about:Information", "about:Information", "about:Information"}));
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
    lumiro::CScrollBitmapDlg w;
    w.show();
    w.findChild<QPushButton*>("exit")->click();
    return 0;  // not reached
  }
  lumiro::MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "app_main_window_test.moc"
