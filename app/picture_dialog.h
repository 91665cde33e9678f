// picture_dialog.h - a small modal dialog that shows one picture with an OK
// button under it: the Success dialog after a recognition run that succeeded
// (PROCESS COMPLETED) and the Failure dialog after one that failed (PROCESS
// INTERRUPTED).
#ifndef LUMIRO_APP_PICTURE_DIALOG_H
#define LUMIRO_APP_PICTURE_DIALOG_H

#include <QDialog>
#include <QRect>
#include <QSize>
#include <QString>

namespace lumiro {

// What a picture dialog shows; sizes and positions in dialog units.
struct PictureDialogContent {
  const char* title;
  const char* picture;  // resource path of the picture
  QSize size;           // the dialog's fixed size
  QRect okButton;       // the OK button
};

inline const PictureDialogContent kSuccessDialog{
    "Success", ":/lumiro/completed.png", QSize(205, 79), QRect(73, 59, 50, 14)};
inline const PictureDialogContent kFailureDialog{
    "Failure", ":/lumiro/interrupted.png", QSize(207, 81), QRect(78, 59, 50, 14)};

class PictureDialog : public QDialog {
  Q_OBJECT

 public:
  // The picture at its own size, 7 dialog units from the top-left corner;
  // OK is the default button (Enter), Esc and the close box close it too.
  explicit PictureDialog(const PictureDialogContent& content, QWidget* parent = nullptr);

  QString PicturePath() const { return m_picturePath; }

 private:
  QString m_picturePath;
};

}  // namespace lumiro

#endif  // LUMIRO_APP_PICTURE_DIALOG_H
