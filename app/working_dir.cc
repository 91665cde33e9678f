// working_dir.cc - per-user working directory: create, check that it is the
// user's own directory, enter, seed with the shipped weights (written to a
// new temporary file, then renamed, so that a broken copy is never taken for
// weights and nothing planted under a fixed name is followed; refreshed when
// the shipped weights change and the copy is untouched).
#include "app/working_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/ranking.h"
#include "image/char_image.h"
#include "engine/core/shipped_networks.h"
#include "platform/home_directory.h"
#include "nn/neural_net.h"
#include "io/replace_file.h"
#include "nn/weights_file.h"

namespace lumiro {
namespace fs = std::filesystem;

fs::path UserWorkingDirectory() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x != nullptr && *x == '/') {
    return fs::path(x) / "lumiro";
  }
  return fs::path(HomeDirectory()) / ".local" / "share" / "lumiro";
}

namespace {

// The recognition network's weights file can be no longer than this; the
// record of the copy is one hash.
const int64_t kMaxWeightsBytes = MaxWeightsFileBytes(
    kFeatureCount, HiddenCountFor(kFeatureCount, kClassCount), kClassCount);
constexpr int64_t kMaxStampBytes = 64;

// The whole regular file, read without blocking and within `limit` bytes: a
// FIFO or device planted under the name is refused, never waited on.
bool ReadWhole(const fs::path& path, int64_t limit, std::string& bytes) {
  int64_t size = 0;
  return ReadBoundedFile(path.string(), limit, bytes, size) == BoundedRead::kOk;
}

// FNV-1a: enough to tell whether a file is still the copy we made.
uint64_t Hash(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ULL;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return hash;
}

bool ReadStamp(const fs::path& path, uint64_t& hash) {
  std::string text;
  if (!ReadWhole(path, kMaxStampBytes, text)) return false;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.size() != 16) return false;
  char* end = nullptr;
  hash = std::strtoull(text.c_str(), &end, 16);
  return end == text.c_str() + text.size();
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Replaces `name` in the current directory with `bytes`, as every file is
// replaced (io/replace_file.h): a broken copy is never taken for the real
// file, a symbolic link at `name` is replaced, not followed, and on failure
// `name` is untouched.
bool WriteReplacing(const std::string& name, std::string_view bytes) {
  return ReplaceFile(name, [bytes](int fd) { return WriteAll(fd, bytes) ? 0 : -1; }) == 0;
}

// Copies the first shipped weights file that exists to weights.nn in the
// current directory when there is none yet, or when the one there is still an
// unchanged copy of older shipped weights (weights.nn.seeded holds the hash of
// what was copied).  A file the user put there or changed is never replaced.
void SeedWeights(std::span<const fs::path> shippedWeights) {
  const std::string target = "weights.nn";
  const std::string stamp = "weights.nn.seeded";
  for (const fs::path& source : shippedWeights) {
    std::string shipped;
    if (!ReadWhole(source, kMaxWeightsBytes, shipped)) continue;
    const uint64_t shippedHash = Hash(shipped);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
      // Something is there: replace it only when it is our unchanged copy.
      uint64_t seeded = 0;
      std::string current;
      if (!ReadStamp(stamp, seeded) || seeded == shippedHash ||
          !ReadWhole(target, kMaxWeightsBytes, current) || Hash(current) != seeded) {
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
  const auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return -1;
  };
  std::error_code ec;
  // Made private: the parents as the umask makes them, the directory itself
  // 0700, so that it passes its own check below whatever the umask.
  if (!fs::exists(fs::symlink_status(dir, ec))) {
    fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) ec.assign(errno, std::generic_category());
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    return fail("cannot create " + dir.string() + ": " +
                (ec ? ec.message() : std::string(std::strerror(errno))));
  }
  if (S_ISLNK(st.st_mode)) {
    return fail("refusing " + dir.string() + ": a symbolic link, not a directory of its own");
  }
  if (!S_ISDIR(st.st_mode)) return fail("cannot create " + dir.string() + ": not a directory");
  // Opened without following a link swapped in since, and checked by its
  // descriptor: the directory entered is the one checked.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail("cannot enter " + dir.string() + ": " + std::strerror(errno));
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    return fail("refusing " + dir.string() + ": owned by another user (uid " +
                std::to_string(st.st_uid) + "), who could replace the weights");
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    ::close(fd);
    return fail("refusing " + dir.string() + ": writable by others (mode " + mode +
                "), who could replace the weights");
  }
  std::vector<fs::path> candidates;
  for (const fs::path& source : shippedWeights) candidates.push_back(fs::absolute(source, ec));
  const int entered = ::fchdir(fd);
  const int err = errno;
  ::close(fd);
  if (entered != 0) return fail("cannot enter " + dir.string() + ": " + std::strerror(err));
  SeedWeights(candidates);
  return 0;
}

int EnterPrivateWorkingDirectory(std::span<const fs::path> shippedWeights, fs::path& made,
                                 std::string* error) {
  std::error_code ec;
  fs::path base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
    base = runtime;
  struct stat st {};
  if (base.empty() || ::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
  }
  std::string name = (base / "lumiro-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    if (error != nullptr) *error = "cannot make a private directory in " + base.string() + ": " +
                                   std::strerror(errno);
    return -1;
  }
  if (EnterWorkingDirectory(name, shippedWeights, error) != 0) {
    fs::remove_all(name, ec);
    return -1;
  }
  made = name;
  return 0;
}

}  // namespace lumiro
