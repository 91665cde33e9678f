// Splash.cc - the splash window.
#include "app/Splash.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>

#include "app/ScrollBitmapDlg.h"
#include "app/dialog_template.h"
#include "app/resources.h"

namespace lumiro {

CSplashDlg::CSplashDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  LoadResources();
  UseTemplateFont(*this);
  resize(DluSize(186, 92));
  // Around the picture the screen stays black like the picture itself.
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);

  auto* picture = new QLabel(this);
  const QPixmap pixmap(":/lumiro/splash.png");
  picture->setPixmap(pixmap);
  picture->setGeometry(QRect(QPoint(0, 0), pixmap.size()));
  // A double click anywhere on the picture reaches the window.
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);

  OnInitDialog();
}

void CSplashDlg::OnInitDialog() {
  // Maximised; where no window manager maximises it, the screen's available
  // area does the same.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(screen->availableGeometry());
  }
  setWindowState(windowState() | Qt::WindowMaximized);
}

void CSplashDlg::OnLButtonDblClk() {
  CScrollBitmapDlg mainWindow;
  mainWindow.exec();
}

void CSplashDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDblClk();
  QDialog::mouseDoubleClickEvent(event);
}

void CSplashDlg::keyPressEvent(QKeyEvent* event) {
  // Enter is the window's OK command (it has no buttons); Esc, its Cancel
  // command, is the dialog's own.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace lumiro
