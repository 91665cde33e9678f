// result_file.cc - the result file's location.
#include "engine/result_file.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace lumiro {

std::string DefaultResultPath() {
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  }
  const std::filesystem::path base = home.empty() ? std::filesystem::current_path() : std::filesystem::path(home);
  return (base / "recognition.txt").string();
}

}  // namespace lumiro
