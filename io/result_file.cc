// result_file.cc - the result file's location, and the file appended to
// under flock(2), in one write, with a rollback that never cuts another
// writer's lines.
#include "io/result_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/home_directory.h"
#include "platform/write_window.h"

namespace lumiro {
namespace {

constexpr int kOpenAttempts = 100;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string DefaultResultPath() {
  const std::string home = HomeDirectory();
  const std::filesystem::path base = home.empty() ? std::filesystem::current_path() : std::filesystem::path(home);
  return (base / "recognition.txt").string();
}

int AppendResultText(std::string_view text, const ResultTarget& target, std::string& error) {
  CResultAppender out(target);
  if (!out.Begin(error)) return -1;
  if (!out.Append(text.data(), text.size(), error) || !out.Commit(error)) return -1;
  return 0;
}

CResultAppender::CResultAppender(const ResultTarget& target, WriteFunction write)
    : m_target(target), m_write(std::move(write)) {
  if (!m_write) m_write = [](int fd, const void* bytes, size_t n) { return ::write(fd, bytes, n); };
}

CResultAppender::~CResultAppender() {
  // A file made by Begin whose text was never committed goes again.
  if (m_fd >= 0 && m_created && ::flock(m_fd, LOCK_EX) == 0) Undo(0, 0);
  Close();
}

bool CResultAppender::Begin(std::string& error) {
  if (m_target.stream != nullptr) return true;
  return Open(error);
}

bool CResultAppender::Append(const char* bytes, size_t n, std::string& error) {
  if (m_target.stream == nullptr) {
    m_text.append(bytes, n);
    return true;
  }
  if (std::fwrite(bytes, 1, n, m_target.stream) != n || std::fflush(m_target.stream) != 0) {
    error = "cannot write the recognised text: " + std::string(std::strerror(errno));
    return false;
  }
  return true;
}

bool CResultAppender::Commit(std::string& error) {
  if (m_target.stream != nullptr) return true;
  if (m_fd < 0 && !Open(error)) return false;
  if (!LockCurrentFile(error)) return false;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) return Fail(error, errno);
  const off_t startSize = st.st_size;
  size_t done = 0;
  int err = 0;
  {
    // Written whole or undone before a signal may end the process.
    const CWriteWindow window;
    while (done < m_text.size()) {
      const ssize_t n = m_write(m_fd, m_text.data() + done, m_text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err = n < 0 ? errno : EIO;
        Undo(startSize, done);
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  if (err != 0) return Fail(error, err);
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) {  // closing also gives up the lock
    error = m_target.path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Refuses anything but a regular file before opening it (opening a FIFO
// waits for a reader, opening a device may act on it), and again on the
// descriptor, for a file swapped in between.
bool CResultAppender::Open(std::string& error) {
  const char* path = m_target.path.c_str();
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    struct stat st {};
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
      error = m_target.path + ": not a regular file";
      return false;
    }
    bool created = false;
    int fd = ::open(path, kFlags);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path, kFlags | O_CREAT | O_EXCL, 0644);
      if (fd < 0 && errno == EEXIST) continue;  // made meanwhile by someone else
      created = fd >= 0;
    }
    if (fd < 0 && errno == ENXIO) {  // a FIFO without a reader, swapped in after the check
      error = m_target.path + ": not a regular file";
      return false;
    }
    if (fd < 0) return Fail(error, errno);
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return Fail(error, err);
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      error = m_target.path + ": not a regular file";
      return false;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);  // blocking again, for the lock and the writes
    m_fd = fd;
    m_created = created;
    return true;
  }
  error = m_target.path + ": keeps changing while it is opened";
  return false;
}

// Takes the lock, then makes sure the path still names the locked file: a
// run that created the file and failed may have removed it while this one
// waited, and its text must not go into a file nobody can see.
bool CResultAppender::LockCurrentFile(std::string& error) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) break;  // unlocked, then
      return Fail(error, errno);
    }
    struct stat mine {}, named {};
    if (::fstat(m_fd, &mine) != 0) return Fail(error, errno);
    if (::stat(m_target.path.c_str(), &named) == 0 && SameFile(mine, named)) return true;
    Close();
    if (!Open(error)) return false;
  }
  error = m_target.path + ": keeps changing while it is opened";
  return false;
}

bool CResultAppender::Fail(std::string& error, int err) {
  error = m_target.path + ": " + std::strerror(err);
  Close();
  return false;
}

// Called with the lock held, after `written` bytes of the run's text went
// out at `startSize`.  When the file has another length, someone else wrote
// to it meanwhile and cutting would lose their lines: it stays as it is.
void CResultAppender::Undo(off_t startSize, size_t written) {
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || st.st_size != startSize + static_cast<off_t>(written)) return;
  if (::ftruncate(m_fd, startSize) != 0) return;
  if (!m_created || startSize != 0) return;
  struct stat named {};
  if (::stat(m_target.path.c_str(), &named) == 0 && SameFile(st, named)) {
    ::unlink(m_target.path.c_str());
  }
}

void CResultAppender::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

}  // namespace lumiro
