// completed.h - the Success dialog, shown after a recognition run that
// succeeded: the PROCESS COMPLETED picture and an OK button.
#ifndef LUMIRO_APP_COMPLETED_H
#define LUMIRO_APP_COMPLETED_H

#include <QDialog>

namespace lumiro {

class CCompletedDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CCompletedDlg(QWidget* parent = nullptr);
};

}  // namespace lumiro

#endif  // LUMIRO_APP_COMPLETED_H
