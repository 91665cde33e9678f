// dialog_template.h - placing a window's controls at their template
// positions: rectangles in dialog units become pixel rectangles, and every
// window uses the 8-point font the units are measured in.
#ifndef LUMIRO_APP_DIALOG_TEMPLATE_H
#define LUMIRO_APP_DIALOG_TEMPLATE_H

#include <QFont>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "app/dialog_units.h"

namespace lumiro {

// The pixel rectangle of a template rectangle; position and size are
// converted one by one, as the desktop converts a template.
inline QRect DluRect(int x, int y, int width, int height) {
  return QRect(DluX(x), DluY(y), DluX(width), DluY(height));
}

inline QSize DluSize(int width, int height) {
  return QSize(DluX(width), DluY(height));
}

// The template font: 8 points of a sans-serif face with the proportions
// the templates were drawn for (Liberation Sans where installed, else the
// desktop's sans serif), so that every text fits its control.
inline void UseTemplateFont(QWidget& window) {
  QFont font("Liberation Sans");
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  window.setFont(font);
}

}  // namespace lumiro

#endif  // LUMIRO_APP_DIALOG_TEMPLATE_H
