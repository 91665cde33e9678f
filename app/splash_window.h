// splash_window.h - the splash window: a full-screen picture shown modally
// for the whole life of the program.  A double click opens a fresh main
// window modally on top of it; Esc or Enter closes it, which ends the
// program.
#ifndef LUMIRO_APP_SPLASH_WINDOW_H
#define LUMIRO_APP_SPLASH_WINDOW_H

#include <QDialog>

#include "app/session.h"

namespace lumiro {

class SplashWindow : public QDialog {
  Q_OBJECT

 public:
  // Template 186 x 92 dialog units, no caption; shown maximised.  The main
  // windows it opens share `session`, which must outlive the window.
  explicit SplashWindow(Session& session, QWidget* parent = nullptr);

 public slots:
  // Opens a new main window and runs it modally until it closes.
  void OpenMainWindow();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Session& m_session;
};

}  // namespace lumiro

#endif  // LUMIRO_APP_SPLASH_WINDOW_H
