// ScrollBitmap.h - the application: start-up and how long the program lives.
//
// The program is a nest of modal windows: the splash window runs modally
// for as long as the program lives, and every main window runs modally on
// top of it.  When the splash window closes the program ends.
#ifndef LUMIRO_APP_SCROLLBITMAP_H
#define LUMIRO_APP_SCROLLBITMAP_H

#include <filesystem>
#include <vector>

namespace lumiro {

class CScrollBitmapApp {
 public:
  // Runs the splash window modally; returns false when it has closed, so
  // that the program ends.  Needs a QApplication.
  bool InitInstance();
};

// Where the shipped weights file may be, best first: the installation's
// share/lumiro beside the program's bin directory, the configured
// installation directory, the source tree's data directory.
std::vector<std::filesystem::path> ShippedWeightsCandidates();

}  // namespace lumiro

#endif  // LUMIRO_APP_SCROLLBITMAP_H
