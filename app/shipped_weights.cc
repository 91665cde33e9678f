// shipped_weights.cc - the candidate places of the shipped weights file.
#include "app/shipped_weights.h"

#include <QCoreApplication>
#include <QFile>

namespace lumiro {

// Lists the candidate paths in order of preference without checking that they exist; that is left
// to the caller.
std::vector<std::filesystem::path> ShippedWeightsCandidates() {
  std::vector<std::filesystem::path> candidates;
  const QString binDir = QCoreApplication::applicationDirPath();
  if (!binDir.isEmpty()) {
    // A program in /opt/x/bin gives /opt/x/bin/../share/lumiro/weights.nn, the .. left for the
    // file system to resolve.
    candidates.push_back(std::filesystem::path(QFile::encodeName(binDir).toStdString()) / ".." /
                         "share" / "lumiro" / "weights.nn");
  }
  candidates.push_back(std::filesystem::path(LUMIRO_INSTALLED_DATA_DIR) / "weights.nn");
  candidates.push_back(std::filesystem::path(LUMIRO_SOURCE_DATA_DIR) / "weights.nn");
  return candidates;
}

}  // namespace lumiro
