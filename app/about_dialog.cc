// about_dialog.cc - the About dialog (template 323 x 174 dialog units).
#include "app/about_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "app/dialog_template.h"
#include "app/resources.h"

namespace lumiro {

// Builds the whole fixed-size dialog in its constructor; its widgets are children of the dialog
// and are deleted with it. Clicking OK accepts the dialog, which ends a modal run.
AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  LoadResources();
  UseTemplateFont(*this);
  setWindowTitle("Information");
  setFixedSize(DluSize(323, 174));

  auto* icon = new QLabel(this);
  icon->setPixmap(QPixmap(":/lumiro/icon-32.png"));
  // Only the corner is converted from dialog units; the size stays in pixels like the image.
  icon->setGeometry(QRect(DluRect(11, 17, 0, 0).topLeft(), QSize(32, 32)));

  auto text = [this](const QString& s, const QRect& geometry) {
    auto* label = new QLabel(s, this);
    // Keeps Qt from guessing at markup, so the strings appear literally.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    return label;
  };
  text("Times New Roman Recognition Demo", DluRect(73, 20, 136, 12));
  text("Lumiro " LUMIRO_VERSION " by the Lumiro team", DluRect(74, 48, 136, 8));
  text("Comapany Website", DluRect(83, 76, 67, 13))->setFrameStyle(QFrame::Panel | QFrame::Raised);
  text("https://lumiro.example.org", DluRect(195, 76, 121, 14));

  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(DluRect(114, 153, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace lumiro
