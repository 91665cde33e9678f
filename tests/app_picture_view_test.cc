// Tests of the main window's picture view: the scroll bars over a picture
// larger than the view (moved only on the thumb, the top and the bottom),
// offsets reset by a new selection, and a small picture centred without
// bars.  Shots of the view are compared with the picture's own levels.
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/session.h"
#include "tests/app_test_util.h"

namespace lumiro {
namespace {

// The message a 24-bit picture is refused with.
const char* const kDepth24 = "The Bmp should be  8 bit only..";

}  // namespace

class PictureViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void scrollBarsMoveOnlyOnThumbTopAndBottom();
  void newSelectionResetsOffsets();
  void smallPictureIsCentredWithoutBars();

 private:
  std::unique_ptr<MainWindow> MakeWindow() { return test::MakeLoggedWindow(*m_session, *m_platform); }
  std::string Bmp(const std::string& name, int w, int h, int bits) {
    const std::string path = m_sandbox->File(name);
    test::WriteBmp(path, w, h, bits, test::PositionGrey);
    return path;
  }

  std::unique_ptr<test::CAppSandbox> m_sandbox;
  test::CScriptedPlatform* m_platform = nullptr;  // the sandbox's
  std::unique_ptr<Session> m_session;
};

void PictureViewTest::init() {
  m_sandbox = std::make_unique<test::CAppSandbox>();
  m_platform = &m_sandbox->CPlatform();
  m_session = std::make_unique<Session>();
}

void PictureViewTest::cleanup() {
  m_session.reset();
  m_platform = nullptr;
  m_sandbox.reset();
}

void PictureViewTest::scrollBarsMoveOnlyOnThumbTopAndBottom() {
  auto w = MakeWindow();
  const int pw = 900, ph = 700;
  m_platform->rec.chosenFiles = {Bmp("big.bmp", pw, ph, 8)};
  w->Browse();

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
    QCOMPARE(qGray(shot.pixel(0, 0)), test::PositionGrey(vPos, hPos));
    QCOMPARE(qGray(shot.pixel(view.width() - 1, view.height() - 1)),
             test::PositionGrey(vPos + view.height() - 1, hPos + view.width() - 1));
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

void PictureViewTest::newSelectionResetsOffsets() {
  auto w = MakeWindow();
  const std::string big = Bmp("big.bmp", 900, 700, 24);
  m_platform->rec.chosenFiles = {big, ""};
  int offsetsAtMessage = -1;
  m_platform->onMessage = [&](const std::string& text) {
    if (text == kDepth24) {
      // Scroll while the refusal is on screen; the repeated selection
      // starts from offset 0 again.
      w->ScrollVertically(kScrollBottom, 0);
      w->ScrollHorizontally(kScrollThumbTrack, 12);
    } else {
      offsetsAtMessage = w->VerticalOffset() + w->HorizontalOffset();
    }
  };
  w->Browse();
  QCOMPARE(offsetsAtMessage, 0);
}

void PictureViewTest::smallPictureIsCentredWithoutBars() {
  auto w = MakeWindow();
  m_platform->rec.chosenFiles = {Bmp("small.bmp", 101, 51, 8)};
  w->Browse();
  QVERIFY(!w->findChild<QScrollBar*>("hScrollBar")->isVisible());
  QVERIFY(!w->findChild<QScrollBar*>("vScrollBar")->isVisible());

  // (679 - 101) / 2 = 289 and (447 - 51) / 2 = 198 pixels from the view's
  // corner; only the picture's pixels are painted.
  const QImage shot = w->grab(w->ViewRect()).toImage();
  const QRgb background = w->palette().window().color().rgb();
  QCOMPARE(qGray(shot.pixel(289, 198)), test::PositionGrey(0, 0));
  QCOMPARE(qGray(shot.pixel(289 + 100, 198 + 50)), test::PositionGrey(50, 100));
  QCOMPARE(shot.pixel(288, 198), background);
  QCOMPARE(shot.pixel(289 + 101, 198), background);
  QCOMPARE(shot.pixel(289, 198 + 51), background);
}

}  // namespace lumiro

QTEST_MAIN(lumiro::PictureViewTest)
#include "app_picture_view_test.moc"
