// app_state.h - the desktop application's paths and the threshold of its
// last import, shared by its windows.
#ifndef LUMIRO_APP_APP_STATE_H
#define LUMIRO_APP_APP_STATE_H

#include <string>

namespace lumiro {

extern std::string g_workingDir;      // current directory when a main window opened
extern std::string g_bitmapPath;      // the bitmap last accepted by Browse
extern std::string g_recognitionDir;  // directory of the last import; empty before
extern std::string g_textImagePath;   // g_recognitionDir + "/charx.txt"
extern std::string g_weightsPath;     // g_recognitionDir + "/weights.nn"
extern int g_importThreshold;         // threshold of the last import; 0 before

// Back to the state of a freshly started application (for tests).
void ResetProcessState();

}  // namespace lumiro

#endif  // LUMIRO_APP_APP_STATE_H
