// Tests of the Qt platform: what the real message boxes, question, file
// dialog and progress control look like and answer.  Each modal window is
// inspected and answered from a timer while it runs, then closed.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/qt_platform.h"
#include "tests/app_test_util.h"
#include "tests/test_util.h"

namespace lumiro {
// Runs the platform's blocking calls against real Qt widgets. A modal call does not return until
// its window closes, so each test constructs its NextModal handler before making the call. The
// handler copies what the window shows into the test's locals and then answers it; once the call
// has returned, the test compares those locals and the returned value. The progress test needs no
// handler, since it drives a plain QProgressBar directly.
class QtPlatformTest : public QObject {
  Q_OBJECT

 private slots:
  void messageIsCaptionedWithProgramName();
  void questionAnswersYesAndNo_data();
  void questionAnswersYesAndNo();
  void fileDialogReturnsChosenPath();
  void progressShowsPositions();
};

void QtPlatformTest::messageIsCaptionedWithProgramName() {
  CQtPlatform platform;
  QString title, text;
  // NoIcon is 0, so starting at -1 keeps a handler that never ran from passing the icon check.
  int icon = -1;
  QMessageBox::StandardButtons buttons;
  test::NextModal answer([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    // A failed QVERIFY returns from this lambda only; the test body still resumes after
    // ShowMessage.
    QVERIFY(box != nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = box->standardButtons();
    box->button(QMessageBox::Ok)->click();
  }, std::nullopt);
  platform.ShowMessage("Load Image Failed");
  QCOMPARE(title, QString("app_qt_platform_test"));  // the program file's base name
  QCOMPARE(ProgramTitle(), title);
  QCOMPARE(text, QString("Load Image Failed"));
  QCOMPARE(icon, int{QMessageBox::NoIcon});
  QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void QtPlatformTest::questionAnswersYesAndNo_data() {
  // Column names and types must match the QFETCH lines. For row "No", the handler clicks No and
  // AskYesNo must return false.
  QTest::addColumn<int>("button");
  QTest::addColumn<bool>("expected");
  QTest::newRow("Yes") << int{QMessageBox::Yes} << true;
  QTest::newRow("No") << int{QMessageBox::No} << false;
}

void QtPlatformTest::questionAnswersYesAndNo() {
  QFETCH(int, button);
  QFETCH(bool, expected);
  CQtPlatform platform;
  QString title;
  int icon = -1;
  test::NextModal answer([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box != nullptr);
    title = box->windowTitle();
    icon = box->icon();
    box->button(static_cast<QMessageBox::StandardButton>(button))->click();
  }, std::nullopt);
  QCOMPARE(platform.AskYesNo("Remove it?", "yes,no"), expected);
  // The second argument of AskYesNo is the caption; it does not pick the buttons.
  QCOMPARE(title, QString("yes,no"));
  QCOMPARE(icon, int{QMessageBox::Question});
}

void QtPlatformTest::fileDialogReturnsChosenPath() {
  test::TempDir dir;
  const std::string page = dir.File("page.bmp");
  test::WriteFile(page, "BM");
  CQtPlatform platform;
  QString title;
  QStringList filters;
  test::NextModal chosen([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog != nullptr);
    title = dialog->windowTitle();
    filters = dialog->nameFilters();
    // The name is typed into the dialog's name field: selectFile leaves the
    // field alone while it has the keyboard focus, which it may or may not
    // have been given yet when the dialog is answered.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name != nullptr);
    name->setText(QString::fromStdString(page));
    static_cast<QDialog*>(dialog)->accept();
  }, std::nullopt);
  QCOMPARE(platform.ChooseFile("Image Select", "*.bmp"), page);
  QCOMPARE(title, QString("Image Select"));
  QCOMPARE(filters, QStringList{"*.bmp"});

  // Cancelled: nothing chosen.
  test::NextModal cancelled([](QWidget* modal) {
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) dialog->reject();
  }, std::nullopt);
  QCOMPARE(platform.ChooseFile("Image Select", "*.bmp"), std::string());
}

void QtPlatformTest::progressShowsPositions() {
  // Owned here without a parent widget, so the test can destroy the bar while `progress` still
  // exists.
  auto bar = std::make_unique<QProgressBar>();
  bar->setRange(0, 100);
  CQtProgress progress(bar.get());
  progress.SetPos(30);
  QCOMPARE(bar->value(), 30);
  progress.SetPos(90);
  QCOMPARE(bar->value(), 90);
  bar.reset();
  progress.SetPos(100);  // the bar has gone: nothing happens
}

}  // namespace lumiro

QTEST_MAIN(lumiro::QtPlatformTest)
#include "app_qt_platform_test.moc"
