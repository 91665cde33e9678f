// result_file.cc - the result file's location.
#include "engine/result_file.h"

#include <filesystem>

#include "engine/shipped_weights.h"

namespace lumiro {

std::string DefaultResultPath() {
  const std::string home = HomeDirectory();
  // An unknown home falls back to the current directory; this current_path() overload throws when
  // that directory cannot be read.
  const std::filesystem::path base = home.empty() ? std::filesystem::current_path() : std::filesystem::path(home);
  return (base / "recognition.txt").string();
}

}  // namespace lumiro
