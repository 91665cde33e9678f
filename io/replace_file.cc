// replace_file.cc - a new file beside the old one (unnamed where the file
// system allows), synced, renamed over it.
#include "io/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/write_window.h"

namespace lumiro {
namespace {

constexpr int kAttempts = 100;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TemporaryName(const std::string& path, int attempt) {
  return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(attempt);
}

// The PID in `name` when it is a temporary name of `base` (base.tmp.PID.N),
// else 0.
pid_t TemporaryOwner(std::string_view name, const std::string& base) {
  const std::string prefix = base + ".tmp.";
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return 0;
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(name.substr(0, dot)) || !digits(name.substr(dot + 1)) || dot > 9) return 0;
  return static_cast<pid_t>(std::stol(std::string(name.substr(0, dot))));
}

// Removes the temporaries of `path` that processes no longer running left.
void RemoveStaleTemporaries(const std::string& path) {
  DIR* dir = ::opendir(DirectoryOf(path).c_str());
  if (dir == nullptr) return;
  const std::string base = BaseOf(path);
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = TemporaryOwner(entry->d_name, base);
    if (owner <= 0 || owner == self) continue;
    if (::kill(owner, 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// Opens a new file of `mode` under a free temporary name beside `path`.
int OpenNamedTemporary(const std::string& path, std::string& temporary, mode_t mode) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temporary = TemporaryName(path, attempt);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the unnamed file `fd` a free temporary name beside `path`, in
// `temporary`, whose room the caller reserved: nothing here allocates, for
// it runs inside a write window.
int LinkUnderTemporaryName(const char* self, const std::string& prefix, std::string& temporary) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    char digits[4];
    int n = 0;
    for (int a = attempt; n == 0 || a > 0; a /= 10) digits[n++] = static_cast<char>('0' + a % 10);
    temporary.assign(prefix);
    while (n > 0) temporary.push_back(digits[--n]);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Whether open(O_TMPFILE) failing with `err` means the file system (or the
// kernel) has no unnamed files, rather than that the directory is unusable.
bool NoUnnamedFiles(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

int Sync(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  errno = err;
  return rc;
}

}  // namespace

int ReplaceFile(const std::string& path, const std::function<int(int fd)>& write, int mode) {
  RemoveStaleTemporaries(path);
  const mode_t m = mode == kNewFileMode ? 0666 : static_cast<mode_t>(mode) & 07777;
  std::string temporary;
  bool unnamed = true;
  int fd = ::open(DirectoryOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, m);
  // The mode asked for exactly (the umask left out): the mode of the file replaced.
  if (fd >= 0 && mode != kNewFileMode) ::fchmod(fd, m);
  std::optional<CWriteWindow> window;
  if (fd < 0 && NoUnnamedFiles(errno)) {
    // A name from the start: the process ends on a signal only once it is
    // renamed or removed.
    unnamed = false;
    window.emplace();
    fd = OpenNamedTemporary(path, temporary, m);
    if (fd >= 0 && mode != kNewFileMode) ::fchmod(fd, m);
  }
  if (fd < 0) return errno != 0 ? errno : EIO;
  errno = 0;
  int err = 0;
  if (write(fd) != 0) err = errno != 0 ? errno : EIO;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (err == 0 && unnamed) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const std::string prefix = path + ".tmp." + std::to_string(::getpid()) + ".";
    temporary.reserve(prefix.size() + 4);
    window.emplace();
    if (LinkUnderTemporaryName(self.c_str(), prefix, temporary) != 0) {
      err = errno;
      temporary.clear();
    }
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0 && !temporary.empty()) ::unlink(temporary.c_str());
  return err;
}

int SaveThenRename(const std::string& path, const std::function<int(const std::string&)>& save,
                   std::string* error) {
  const auto fail = [&](const std::string& problem) {
    if (error != nullptr) *error = path + ": " + problem;
    return -1;
  };
  RemoveStaleTemporaries(path);
  std::string temporary;
  // The file is named while it is saved: the process ends on a signal only
  // once it is renamed or removed.
  const CWriteWindow window;
  const int fd = OpenNamedTemporary(path, temporary, 0666);
  if (fd < 0) return fail("cannot be written: " + std::string(std::strerror(errno)));
  ::close(fd);
  std::string problem;
  errno = 0;
  if (save(temporary) != 0) {
    problem = "cannot be written";
    if (errno != 0) problem += ": " + std::string(std::strerror(errno));
  } else if (Sync(temporary) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    problem = "cannot be written: " + std::string(std::strerror(errno));
  }
  if (problem.empty()) return 0;
  ::unlink(temporary.c_str());
  return fail(problem);
}

}  // namespace lumiro
