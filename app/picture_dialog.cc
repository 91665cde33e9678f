// picture_dialog.cc - the Success and Failure dialogs: one picture, one OK.
#include "app/picture_dialog.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "app/dialog_template.h"
#include "app/resources.h"

namespace lumiro {

// Builds the dialog from a content record: the picture first, then an OK button that accepts the
// dialog.
PictureDialog::PictureDialog(const PictureDialogContent& content, QWidget* parent)
    : QDialog(parent), m_picturePath(content.picture) {
  // Registers the resources before the QPixmap below looks up its :/lumiro/ path.
  LoadResources();
  UseTemplateFont(*this);
  setWindowTitle(content.title);
  setFixedSize(DluSize(content.size.width(), content.size.height()));

  auto* picture = new QLabel(this);
  const QPixmap pixmap(m_picturePath);
  picture->setPixmap(pixmap);
  // Only the corner is converted from dialog units; the label takes the pixmap's own pixel size.
  picture->setGeometry(QRect(DluRect(7, 7, 0, 0).topLeft(), pixmap.size()));

  const QRect& r = content.okButton;
  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(DluRect(r.x(), r.y(), r.width(), r.height()));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace lumiro
