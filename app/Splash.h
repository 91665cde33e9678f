// Splash.h - the splash window: a full-screen picture shown modally for the
// whole life of the program.  A double click opens a fresh main window
// modally on top of it; Esc or Enter closes it, which ends the program.
#ifndef LUMIRO_APP_SPLASH_H
#define LUMIRO_APP_SPLASH_H

#include <QDialog>

namespace lumiro {

class CSplashDlg : public QDialog {
  Q_OBJECT

 public:
  // Template 186 x 92 dialog units, no caption; shown maximised.
  explicit CSplashDlg(QWidget* parent = nullptr);

  // Opens a new main window and runs it modally until it closes.
  void OnLButtonDblClk();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnInitDialog();
};

}  // namespace lumiro

#endif  // LUMIRO_APP_SPLASH_H
