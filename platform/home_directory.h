// home_directory.h - the user's home directory.
#ifndef LUMIRO_PLATFORM_HOME_DIRECTORY_H
#define LUMIRO_PLATFORM_HOME_DIRECTORY_H

#include <string>

namespace lumiro {

// The user's home directory: $HOME, or the password entry's home directory
// when HOME is unset or empty; empty when neither is known.
std::string HomeDirectory();

}  // namespace lumiro

#endif  // LUMIRO_PLATFORM_HOME_DIRECTORY_H
