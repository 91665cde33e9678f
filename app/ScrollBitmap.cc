// ScrollBitmap.cc - the application's start-up.
#include "app/ScrollBitmap.h"

#include <QCoreApplication>
#include <QFile>

#include "app/Splash.h"

namespace lumiro {

// Keeps the program alive inside the splash window's modal loop, and separately builds an ordered
// list of weights paths without testing whether they exist.
bool CScrollBitmapApp::InitInstance() {
  CSplashDlg splash;
  splash.exec();  // the result does not matter
  return false;
}

std::vector<std::filesystem::path> ShippedWeightsCandidates() {
  std::vector<std::filesystem::path> candidates;
  const QString binDir = QCoreApplication::applicationDirPath();
  // The directory is empty without a QCoreApplication; two candidates then remain. A program in
  // /opt/x/bin yields /opt/x/bin/../share/lumiro/weights.nn first.
  if (!binDir.isEmpty()) {
    candidates.push_back(std::filesystem::path(QFile::encodeName(binDir).toStdString()) / ".." /
                         "share" / "lumiro" / "weights.nn");
  }
  candidates.push_back(std::filesystem::path(LUMIRO_INSTALLED_DATA_DIR) / "weights.nn");
  candidates.push_back(std::filesystem::path(LUMIRO_SOURCE_DATA_DIR) / "weights.nn");
  return candidates;
}

}  // namespace lumiro
