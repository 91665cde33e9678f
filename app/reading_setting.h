// reading_setting.h - how the desktop application reads pages: the fixed
// rules (the default) or adaptively, as the "Adaptive reading" entry of the
// main window's context menu chooses.  The choice is remembered between runs
// in the user's settings (QSettings, native format, user scope, organisation
// "Lumiro", application "lumiro-gui", key "reading/adaptive"), so that
// QSettings::setPath moves it for tests.
#ifndef LUMIRO_APP_READING_SETTING_H
#define LUMIRO_APP_READING_SETTING_H

#include "engine/recognizer.h"

namespace lumiro {

inline constexpr const char* kSettingsOrganisation = "Lumiro";
inline constexpr const char* kSettingsApplication = "lumiro-gui";

// The remembered reading; Reading::kExact when none was ever saved.
Reading LoadReading();

// Remembers `reading` for this and later runs.
void SaveReading(Reading reading);

}  // namespace lumiro

#endif  // LUMIRO_APP_READING_SETTING_H
