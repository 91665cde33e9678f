// memory_file.h - a file that lives in memory (memfd), for the fuzz targets:
// each input is written to it and the code under test opens it by path
// (/proc/self/fd/N) like any regular file, without touching the disk.
#ifndef LUMIRO_FUZZ_MEMORY_FILE_H
#define LUMIRO_FUZZ_MEMORY_FILE_H

#include <cstdint>
#include <span>
#include <string>

namespace lumiro::fuzz {

class CMemoryFile {
 public:
  // Creates the file; aborts when the system cannot (a fuzz run is useless then).
  explicit CMemoryFile(const char* name);
  ~CMemoryFile();
  CMemoryFile(const CMemoryFile&) = delete;
  CMemoryFile& operator=(const CMemoryFile&) = delete;

  // Replaces the contents with `bytes`.
  void Write(std::span<const uint8_t> bytes);
  // A path that opens this file.
  const std::string& Path() const { return m_path; }

 private:
  int m_fd;
  std::string m_path;
};

}  // namespace lumiro::fuzz

#endif  // LUMIRO_FUZZ_MEMORY_FILE_H
