// working_dir.cc - per-user working directory: create, seed with the shipped
// weights (copied under a temporary name, then renamed, so that a broken copy
// is never taken for weights; refreshed when the shipped weights change and
// the copy is untouched), enter.
#include "app/working_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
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

bool ReadWhole(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// FNV-1a: enough to tell whether a file is still the copy we made.
uint64_t Hash(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ULL;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return hash;
}

bool ReadStamp(const fs::path& path, uint64_t& hash) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text.size() != 16) return false;
  char* end = nullptr;
  hash = std::strtoull(text.c_str(), &end, 16);
  return end == text.c_str() + text.size();
}

// Writes under a temporary name, then renames, so that a broken copy is
// never taken for the real file.
bool WriteReplacing(const fs::path& to, std::string_view bytes) {
  fs::path partial = to;
  partial += ".partial";
  bool ok = false;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    ok = out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
  }
  std::error_code ec;
  if (ok) {
    fs::rename(partial, to, ec);
    ok = !ec;
  }
  if (!ok) fs::remove(partial, ec);
  return ok;
}

// Copies the first shipped weights file that exists to dir/weights.nn when
// there is none yet, or when the one there is still an unchanged copy of
// older shipped weights (dir/weights.nn.seeded holds the hash of what was
// copied).  A file the user put there or changed is never replaced.
void SeedWeights(const fs::path& dir, std::span<const fs::path> shippedWeights) {
  std::error_code ec;
  const fs::path target = dir / "weights.nn";
  const fs::path stamp = dir / "weights.nn.seeded";
  for (const fs::path& source : shippedWeights) {
    if (!fs::is_regular_file(source, ec)) continue;
    std::string shipped;
    if (!ReadWhole(source, shipped)) return;
    const uint64_t shippedHash = Hash(shipped);
    if (fs::exists(target, ec)) {
      uint64_t seeded = 0;
      std::string current;
      if (!ReadStamp(stamp, seeded) || seeded == shippedHash || !ReadWhole(target, current) ||
          Hash(current) != seeded) {
        return;
      }
    }
    if (!WriteReplacing(target, shipped)) return;
    char text[32];
    std::snprintf(text, sizeof text, "%016llx\n", static_cast<unsigned long long>(shippedHash));
    WriteReplacing(stamp, text);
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
