// save_then_rename.cc - saving under a temporary name, fsync, rename.
#include "cli/save_then_rename.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lumiro::cli {
namespace {

// Creates a new file beside `path`; returns its name, or "" with errno set.
std::string CreateTemporary(const std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    // O_EXCL refuses a name that exists, so a file left by another run is never opened or
    // overwritten; the next attempt number is tried instead.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // Other errors, such as a missing directory, would only repeat, so the loop ends with errno
    // intact for the caller.
    if (errno != EEXIST) break;
  }
  return {};
}

int Sync(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // fsync works on the file, not the descriptor, so data that `save` wrote through its own
  // descriptor is flushed too.
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  errno = err;
  return rc;
}

}  // namespace

int SaveThenRename(const std::string& path, const std::function<int(const std::string&)>& save,
                   std::string* error) {
  const auto fail = [&](const std::string& problem) {
    if (error != nullptr) *error = path + ": " + problem;
    return -1;
  };
  const std::string temporary = CreateTemporary(path);
  if (temporary.empty()) return fail("cannot be written: " + std::string(std::strerror(errno)));
  std::string problem;
  // Cleared so that a reason is added only when something set errno during `save`.
  errno = 0;
  if (save(temporary) != 0) {
    problem = "cannot be written";
    if (errno != 0) problem += ": " + std::string(std::strerror(errno));
  } else if (Sync(temporary) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    problem = "cannot be written: " + std::string(std::strerror(errno));
  }
  if (problem.empty()) return 0;
  ::unlink(temporary.c_str());
  // The problem text was built before the unlink, which may change errno.
  return fail(problem);
}

}  // namespace lumiro::cli
