// result_writer.cc - appending a run's text to the result file or a stream.
#include "engine/result_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/writing_pass.h"

namespace lumiro {
namespace {

// Appends bytes to the target, one open/write/close cycle per call for a
// file, one write and flush for a stream.
class Appender {
 public:
  explicit Appender(const ResultTarget& target) : m_target(target) {}

  // Checks the file can be opened and records its length (or that the pass
  // creates it), so that a failed pass can be undone.
  bool Begin(std::string& error) {
    if (m_target.stream != nullptr) return true;
    int fd = ::open(m_target.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(m_target.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      m_created = fd >= 0;
    }
    if (fd < 0) return Fail(error);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return Fail(error);
    }
    m_originalSize = st.st_size;
    ::close(fd);
    return true;
  }

  bool Append(const char* bytes, size_t n, std::string& error) {
    if (m_target.stream != nullptr) {
      if (std::fwrite(bytes, 1, n, m_target.stream) != n || std::fflush(m_target.stream) != 0) {
        error = "cannot write the recognised text: " + std::string(std::strerror(errno));
        return false;
      }
      return true;
    }
    const int fd = Open();
    if (fd < 0) return Undo(error);
    while (n > 0) {
      const ssize_t w = ::write(fd, bytes, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        const int err = w < 0 ? errno : EIO;
        ::close(fd);
        errno = err;
        return Undo(error);
      }
      bytes += w;
      n -= static_cast<size_t>(w);
    }
    if (::close(fd) != 0) return Undo(error);
    return true;
  }

 private:
  int Open() const {
    return ::open(m_target.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
  bool Fail(std::string& error) const {
    error = m_target.path + ": " + std::strerror(errno);
    return false;
  }
  // A file the pass created goes again; an earlier one is cut back.
  bool Undo(std::string& error) const {
    Fail(error);
    const int rc = m_created ? ::unlink(m_target.path.c_str())
                             : ::truncate(m_target.path.c_str(), m_originalSize);
    if (rc != 0) {
      // Nothing more can be done; the error already names the file.
    }
    return false;
  }

  const ResultTarget& m_target;
  off_t m_originalSize = 0;
  bool m_created = false;
};

}  // namespace

int AppendResultText(std::string_view text, const ResultTarget& target, std::string& error) {
  Appender out(target);
  if (!out.Begin(error)) return -1;
  if (!out.Append(text.data(), text.size(), error)) return -1;
  return 0;
}

int WriteRecognitionText(std::string& slots, int count, const Separation& marks,
                         const ResultTarget& target, std::string& error) {
  return AppendResultText(RunText(RunWritingPass(slots, count, marks)), target, error);
}

}  // namespace lumiro
