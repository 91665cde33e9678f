// file_dialog.h - the main window's open-file dialog.
//
// Holds the dialog's settings (title "Image Select", pattern "*.bmp") and
// shows it through the platform layer, so that tests script the choice.
#ifndef LUMIRO_APP_FILE_DIALOG_H
#define LUMIRO_APP_FILE_DIALOG_H

#include <string>

namespace lumiro {

class FileDialog {
 public:
  static constexpr const char* kTitle = "Image Select";
  static constexpr const char* kPattern = "*.bmp";

  // Shows the open-file dialog, returns when the user has closed it, and
  // gives the full path chosen; empty when nothing was chosen.
  std::string ChooseBitmap() const;
};

}  // namespace lumiro

#endif  // LUMIRO_APP_FILE_DIALOG_H
