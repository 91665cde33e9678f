// app_state.cc - the desktop application's shared paths and threshold.
#include "app/app_state.h"

namespace lumiro {

std::string g_workingDir;
std::string g_bitmapPath;
std::string g_recognitionDir;
std::string g_textImagePath;
std::string g_weightsPath;
int g_importThreshold = 0;

void ResetProcessState() {
  g_workingDir.clear();
  g_bitmapPath.clear();
  g_recognitionDir.clear();
  g_textImagePath.clear();
  g_weightsPath.clear();
  g_importThreshold = 0;
}

}  // namespace lumiro
