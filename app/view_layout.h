// view_layout.h - where a picture and its two scroll bars go in the main
// window's picture area, and how a scroll request moves the picture.
//
// The picture is drawn from the area's top-left corner; a picture narrower
// (or lower) than the area is centred in that direction, the division
// truncating.  Each bar is 18 pixels thick and lies along the area's right
// (vertical bar) or bottom (horizontal bar) edge, or, in the direction where
// the picture is smaller than the area, along the picture's own edge.  A bar
// is shown only when the picture is larger than the area in its direction.
// Plain arithmetic, no window: the main window applies the result.
#ifndef LUMIRO_APP_VIEW_LAYOUT_H
#define LUMIRO_APP_VIEW_LAYOUT_H

namespace lumiro {

inline constexpr int kScrollBarThickness = 18;

struct LayoutRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

struct ViewLayout {
  int drawX = 0, drawY = 0;  // client point at which the picture is drawn
  LayoutRect hBar, vBar;     // geometry of the horizontal and vertical bars
  bool hBarShown = false, vBarShown = false;
  int hMaximum = 0;  // W - VW: the horizontal bar's maximum (may be negative)
  int vMaximum = 0;  // H - VH
};

// Lays out a picture of pictureWidth x pictureHeight (W x H) in the view
// whose client rectangle starts at (originX, originY) and is viewWidth x
// viewHeight (VW x VH):
//   the bars first go along the view's right and bottom edges;
//   horizontally, W > VW shows the horizontal bar; otherwise drawX =
//   originX + (VW - W) / 2 and the vertical bar moves to drawX + W;
//   then vertically, H > VH shows the vertical bar; otherwise drawY =
//   originY + (VH - H) / 2 and the horizontal bar moves to drawY + H.
// Sizes are >= 0.
ViewLayout LayOutView(int originX, int originY, int viewWidth, int viewHeight, int pictureWidth,
                      int pictureHeight);

// Scroll request codes as the desktop's scroll bars number them.
enum ScrollRequest : int {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
  kScrollEnd = 8,
};

// The scroll offset after a request: the thumb position while the thumb is
// dragged (kScrollThumbTrack), 0 for kScrollTop, `maximum` for kScrollBottom,
// and `offset` unchanged for every other request, so the arrows and the shaft
// do not move the picture.
int ScrollOffsetAfter(int request, int thumbPosition, int offset, int maximum);

}  // namespace lumiro

#endif  // LUMIRO_APP_VIEW_LAYOUT_H
