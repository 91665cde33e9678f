// memory_file.cc - memfd-backed files for the fuzz targets.
#include "fuzz/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace lumiro::fuzz {

CMemoryFile::CMemoryFile(const char* name) : m_fd(::memfd_create(name, MFD_CLOEXEC)) {
  if (m_fd < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  // The path goes through this process's own descriptor, so it works only while m_fd stays open.
  m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

CMemoryFile::~CMemoryFile() {
  ::close(m_fd);
}

void CMemoryFile::Write(std::span<const uint8_t> bytes) {
  // Emptied first, so that a shorter input keeps no tail of the previous one.
  if (::ftruncate(m_fd, 0) != 0) std::abort();
  size_t done = 0;
  while (done < bytes.size()) {
    // pwrite may store fewer bytes than asked, so the loop goes on from done.
    const ssize_t n =
        ::pwrite(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
}

}  // namespace lumiro::fuzz
