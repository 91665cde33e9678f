// completed.cc - the Success dialog (template 205 x 79 dialog units).
#include "app/completed.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "app/dialog_template.h"
#include "app/resources.h"

namespace lumiro {

// Shows a picture above an OK button in a fixed-size dialog; OK, also triggered by Enter, accepts
// and ends the modal run.
CCompletedDlg::CCompletedDlg(QWidget* parent) : QDialog(parent) {
  LoadResources();
  UseTemplateFont(*this);
  setWindowTitle("Success");
  setFixedSize(DluSize(205, 79));

  auto* picture = new QLabel(this);
  const QPixmap pixmap(":/lumiro/completed.png");
  picture->setPixmap(pixmap);
  // The label takes its size from the pixmap in pixels, so the picture is not cropped.
  picture->setGeometry(QRect(DluRect(7, 7, 0, 0).topLeft(), pixmap.size()));

  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(DluRect(73, 59, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace lumiro
