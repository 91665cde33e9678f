// session.h - what the desktop application remembers between its commands
// and its main windows: the working directory, the last imported bitmap and
// where its text image file went, the paths of the last recognition run and
// the import's threshold.
//
// The application owns one Session for as long as it runs and lends it to
// every main window, so that a page imported in one main window can be
// recognised from the next one.  Only the user-interface thread touches it;
// a recognition run gets copies of what it needs.
#ifndef LUMIRO_APP_SESSION_H
#define LUMIRO_APP_SESSION_H

#include <string>

namespace lumiro {

struct Session {
  std::string workingDir;      // current directory when the last main window opened
  std::string bitmapPath;      // the bitmap last accepted by Browse
  std::string recognitionDir;  // where the last import wrote charx.txt; empty before any
  std::string textImagePath;   // recognitionDir + "/charx.txt", set by Recognise Text
  std::string weightsPath;     // recognitionDir + "/weights.nn", set by Recognise Text
  int importThreshold = 0;     // threshold of the last import; 0 before any

  // Whether a page has been imported, so that there is a text image to read.
  bool HasImport() const { return !recognitionDir.empty(); }
};

}  // namespace lumiro

#endif  // LUMIRO_APP_SESSION_H
