// reading_setting.cc - the reading remembered as one boolean in QSettings.
#include "app/reading_setting.h"

#include <QSettings>

namespace lumiro {
namespace {

// Keeps the reading as one boolean: a value other than kAdaptive is saved as false and loads back
// as kExact.
constexpr const char* kAdaptiveKey = "reading/adaptive";

QSettings UserSettings() {
  // QSettings cannot be copied; returning the temporary directly constructs it in the caller.
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, kSettingsOrganisation,
                   kSettingsApplication);
}

}  // namespace

Reading LoadReading() {
  const bool adaptive = UserSettings().value(kAdaptiveKey, false).toBool();
  return adaptive ? Reading::kAdaptive : Reading::kExact;
}

void SaveReading(Reading reading) {
  QSettings settings = UserSettings();
  settings.setValue(kAdaptiveKey, reading == Reading::kAdaptive);
  settings.sync();
}

}  // namespace lumiro
