// inter.cc - the Failure dialog (template 207 x 81 dialog units).
#include "app/inter.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "app/dialog_template.h"
#include "app/resources.h"

namespace lumiro {

// Builds the fixed-size dialog from child widgets that it owns; OK, also the default button,
// closes it through accept.
CInterDlg::CInterDlg(QWidget* parent) : QDialog(parent) {
  LoadResources();
  UseTemplateFont(*this);
  setWindowTitle("Failure");
  setFixedSize(DluSize(207, 81));

  auto* picture = new QLabel(this);
  const QPixmap pixmap(":/lumiro/interrupted.png");
  picture->setPixmap(pixmap);
  // Only the corner is scaled, (7, 7) units giving pixel (11, 11); the picture keeps its own pixel
  // size.
  picture->setGeometry(QRect(DluRect(7, 7, 0, 0).topLeft(), pixmap.size()));

  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(DluRect(78, 59, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace lumiro
