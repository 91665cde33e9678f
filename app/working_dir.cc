// working_dir.cc - per-user working directory: create, seed with the shipped
// weights (copied under a temporary name, then renamed, so that a broken copy
// is never taken for weights), enter.
#include "app/working_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace lumiro {
namespace fs = std::filesystem;

fs::path UserWorkingDirectory() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x != nullptr && *x == '/') {
    return fs::path(x) / "lumiro";
  }
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  }
  return fs::path(home) / ".local" / "share" / "lumiro";
}

namespace {

// Copies the first shipped weights file that exists; failures leave no file.
void SeedWeights(const fs::path& dir, std::span<const fs::path> shippedWeights) {
  std::error_code ec;
  const fs::path target = dir / "weights.nn";
  if (fs::exists(target, ec)) return;
  for (const fs::path& source : shippedWeights) {
    if (!fs::is_regular_file(source, ec)) continue;
    const fs::path partial = dir / "weights.nn.partial";
    if (fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec)) {
      fs::rename(partial, target, ec);
    }
    if (ec) fs::remove(partial, ec);
    return;
  }
}

}  // namespace

int EnterWorkingDirectory(const fs::path& dir, std::span<const fs::path> shippedWeights,
                          std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    if (error != nullptr) *error = "cannot create " + dir.string() + ": " + ec.message();
    return -1;
  }
  SeedWeights(dir, shippedWeights);
  fs::current_path(dir, ec);
  if (ec) {
    if (error != nullptr) *error = "cannot enter " + dir.string() + ": " + ec.message();
    return -1;
  }
  return 0;
}

}  // namespace lumiro
