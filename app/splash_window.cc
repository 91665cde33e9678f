// splash_window.cc - the splash window.
#include "app/splash_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>

#include "app/dialog_template.h"
#include "app/main_window.h"
#include "app/resources.h"

namespace lumiro {

SplashWindow::SplashWindow(Session& session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_session(session) {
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

  // Maximised; where no window manager maximises it, the screen's available
  // area does the same.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(screen->availableGeometry());
  }
  setWindowState(windowState() | Qt::WindowMaximized);
}

void SplashWindow::OpenMainWindow() {
  MainWindow mainWindow(m_session);
  mainWindow.exec();
}

void SplashWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OpenMainWindow();
  QDialog::mouseDoubleClickEvent(event);
}

void SplashWindow::keyPressEvent(QKeyEvent* event) {
  // Enter is the window's OK command (it has no buttons); Esc, its Cancel
  // command, is the dialog's own.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace lumiro
