// Tests of the picture area's arithmetic, without a window: where the
// picture and its scroll bars go, how scroll requests move the picture, and
// the dialog-unit conversion of the window templates.
#include <QTest>

#include "app/dialog_units.h"
#include "app/view_layout.h"

Q_DECLARE_METATYPE(lumiro::LayoutRect)

namespace lumiro {

// QTest compares these through their text.
char* toString(const LayoutRect& r) {
  return QTest::toString(QString("(%1,%2 %3x%4)").arg(r.x).arg(r.y).arg(r.width).arg(r.height));
}

namespace {

// The main window's view: the picture frame's interior.
constexpr int kOx = 16, kOy = 146, kVw = 679, kVh = 447;

}  // namespace

class ViewLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void layout_data();
  void layout();
  void scrollRequests_data();
  void scrollRequests();
  void dialogUnits();
};

void ViewLayoutTest::layout_data() {
  QTest::addColumn<int>("w");
  QTest::addColumn<int>("h");
  QTest::addColumn<int>("drawX");
  QTest::addColumn<int>("drawY");
  QTest::addColumn<bool>("hShown");
  QTest::addColumn<bool>("vShown");
  QTest::addColumn<LayoutRect>("hBar");
  QTest::addColumn<LayoutRect>("vBar");

  const LayoutRect rightEdge{kOx + kVw, kOy, 18, kVh};
  const LayoutRect bottomEdge{kOx, kOy + kVh, kVw, 18};
  // Larger both ways: both bars along the view's edges.
  QTest::newRow("wider and taller")
      << 1000 << 800 << kOx << kOy << true << true << bottomEdge << rightEdge;
  // Exactly as wide: no horizontal bar, drawn at the left edge.
  QTest::newRow("as wide, taller")
      << kVw << 800 << kOx << kOy << false << true << bottomEdge << rightEdge;
  // 7 narrower: 3 pixels from the left edge (7 / 2 truncated); the vertical
  // bar touches the picture's right edge.
  QTest::newRow("7 narrower, taller") << kVw - 7 << 800 << kOx + 3 << kOy << false << true
                                      << bottomEdge << LayoutRect{kOx + 3 + kVw - 7, kOy, 18, kVh};
  QTest::newRow("narrower, taller") << 300 << 800 << kOx + 189 << kOy << false << true << bottomEdge
                                    << LayoutRect{kOx + 189 + 300, kOy, 18, kVh};
  // Wider but shorter: only the horizontal bar, as wide as the view, along
  // the picture's bottom edge.
  QTest::newRow("wider, shorter") << 1000 << 300 << kOx << kOy + 73 << true << false
                                  << LayoutRect{kOx, kOy + 73 + 300, kVw, 18} << rightEdge;
  // Smaller both ways: centred both ways, no bar; the vertical bar was moved
  // before the picture was centred vertically.
  QTest::newRow("neither") << 101 << 51 << kOx + 289 << kOy + 198 << false << false
                           << LayoutRect{kOx + 289, kOy + 198 + 51, kVw, 18}
                           << LayoutRect{kOx + 289 + 101, kOy, 18, kVh};
}

void ViewLayoutTest::layout() {
  QFETCH(int, w);
  QFETCH(int, h);
  QFETCH(int, drawX);
  QFETCH(int, drawY);
  QFETCH(bool, hShown);
  QFETCH(bool, vShown);
  QFETCH(LayoutRect, hBar);
  QFETCH(LayoutRect, vBar);

  const ViewLayout l = LayOutView(kOx, kOy, kVw, kVh, w, h);
  QCOMPARE(l.drawX, drawX);
  QCOMPARE(l.drawY, drawY);
  QCOMPARE(l.hBarShown, hShown);
  QCOMPARE(l.vBarShown, vShown);
  QCOMPARE(l.hBar, hBar);
  QCOMPARE(l.vBar, vBar);
  // The bars' maxima let the last column and row reach the view's edges.
  QCOMPARE(l.hMaximum, w - kVw);
  QCOMPARE(l.vMaximum, h - kVh);
}

void ViewLayoutTest::scrollRequests_data() {
  QTest::addColumn<int>("request");
  QTest::addColumn<int>("expected");
  // Offset 40 of maximum 100, thumb dragged to 37.
  QTest::newRow("thumb track") << int{kScrollThumbTrack} << 37;
  QTest::newRow("top") << int{kScrollTop} << 0;
  QTest::newRow("bottom") << int{kScrollBottom} << 100;
  QTest::newRow("line up") << int{kScrollLineUp} << 40;
  QTest::newRow("line down") << int{kScrollLineDown} << 40;
  QTest::newRow("page up") << int{kScrollPageUp} << 40;
  QTest::newRow("page down") << int{kScrollPageDown} << 40;
  QTest::newRow("thumb position") << int{kScrollThumbPosition} << 40;
  QTest::newRow("end scroll") << int{kScrollEnd} << 40;
}

void ViewLayoutTest::scrollRequests() {
  QFETCH(int, request);
  QFETCH(int, expected);
  QCOMPARE(ScrollOffsetAfter(request, 37, 40, 100), expected);
}

void ViewLayoutTest::dialogUnits() {
  // x * 1.5 and y * 1.625, rounded to nearest with halves up.
  QCOMPARE(DluX(595), 893);  // 892.5
  QCOMPARE(DluY(374), 608);  // 607.75
  QCOMPARE(DluX(7), 11);     // 10.5
  QCOMPARE(DluY(87), 141);   // 141.375
  QCOMPARE(DluX(0), 0);
  QCOMPARE(DluY(8), 13);
}

}  // namespace lumiro

QTEST_APPLESS_MAIN(lumiro::ViewLayoutTest)
#include "app_view_layout_test.moc"
