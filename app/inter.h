// inter.h - the Failure dialog, shown after a recognition run that failed:
// the PROCESS INTERRUPTED picture and an OK button.
#ifndef LUMIRO_APP_INTER_H
#define LUMIRO_APP_INTER_H

#include <QDialog>

namespace lumiro {

class CInterDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CInterDlg(QWidget* parent = nullptr);
};

}  // namespace lumiro

#endif  // LUMIRO_APP_INTER_H
