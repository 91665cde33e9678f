// view_layout.cc - picture and scroll bar placement in the picture area.
#include "app/view_layout.h"

namespace lumiro {

ViewLayout LayOutView(int originX, int originY, int viewWidth, int viewHeight, int pictureWidth,
                      int pictureHeight) {
  ViewLayout l;
  l.drawX = originX;
  l.drawY = originY;
  // Both bars along the view's right and bottom edges.
  l.vBar = {l.drawX + viewWidth, l.drawY, kScrollBarThickness, viewHeight};
  l.hBar = {l.drawX, l.drawY + viewHeight, viewWidth, kScrollBarThickness};

  // Horizontal direction.
  l.hMaximum = pictureWidth - viewWidth;
  if (pictureWidth > viewWidth) {
    l.hBarShown = true;
  } else {
    l.drawX = originX + (viewWidth - pictureWidth) / 2;
    l.vBar = {l.drawX + pictureWidth, l.drawY, kScrollBarThickness, viewHeight};
    l.hBarShown = false;
  }

  // Vertical direction, after the horizontal one: it sees the centred drawX.
  l.vMaximum = pictureHeight - viewHeight;
  if (pictureHeight > viewHeight) {
    l.vBarShown = true;
  } else {
    l.drawY = originY + (viewHeight - pictureHeight) / 2;
    l.hBar = {l.drawX, l.drawY + pictureHeight, viewWidth, kScrollBarThickness};
    l.vBarShown = false;
  }
  return l;
}

int ScrollOffsetAfter(int request, int thumbPosition, int offset, int maximum) {
  switch (request) {
    case kScrollThumbTrack:
      return thumbPosition;
    case kScrollTop:
      return 0;
    case kScrollBottom:
      return maximum;
    default:
      return offset;
  }
}

}  // namespace lumiro
