// about_dialog.h - the About dialog ("Information"): the icon, the product
// line, the maker and the web site, and an OK button.
#ifndef LUMIRO_APP_ABOUT_DIALOG_H
#define LUMIRO_APP_ABOUT_DIALOG_H

#include <QDialog>

namespace lumiro {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace lumiro

#endif  // LUMIRO_APP_ABOUT_DIALOG_H
