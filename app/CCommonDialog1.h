// CCommonDialog1.h - the main window's open-file dialog.
//
// Holds the dialog's settings (title "Image Select", pattern "*.bmp") and
// shows it through the platform layer, so that tests script the choice.
#ifndef LUMIRO_APP_CCOMMONDIALOG1_H
#define LUMIRO_APP_CCOMMONDIALOG1_H

#include <string>

namespace lumiro {

class CCommonDialog1 {
 public:
  static constexpr const char* kTitle = "Image Select";
  static constexpr const char* kPattern = "*.bmp";

  // Shows the open-file dialog and returns when the user has closed it.
  void ShowOpenDialog();
  // The full path chosen in the last dialog; empty when nothing was chosen
  // or no dialog has been shown.
  std::string GetChosenPath() const { return m_chosenPath; }

 private:
  std::string m_chosenPath;
};

}  // namespace lumiro

#endif  // LUMIRO_APP_CCOMMONDIALOG1_H
