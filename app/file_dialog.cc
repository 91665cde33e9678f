// file_dialog.cc - the open-file dialog over the platform layer.
#include "app/file_dialog.h"

#include "platform/platform.h"

namespace lumiro {

std::string FileDialog::ChooseBitmap() const {
  return CurrentPlatform().ChooseFile(kTitle, kPattern);
}

}  // namespace lumiro
