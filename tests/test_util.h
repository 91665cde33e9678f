// test_util.h - small helpers shared by the tests: temporary directories,
// files and the reset of process-wide state.
#ifndef LUMIRO_TESTS_TEST_UTIL_H
#define LUMIRO_TESTS_TEST_UTIL_H

#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

namespace lumiro::test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::string File(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

// A text image file's text for a page given as rows of '#' (ink, 00) and
// '.' (background, FF).
std::string TextImageFromArt(const std::initializer_list<const char*>& rows);

// A PDF file whose objects are `objects` (object k + 1 is objects[k]; object
// 1 is the catalog), with its cross-reference table.
std::vector<uint8_t> PdfOf(const std::vector<std::string>& objects);

}  // namespace lumiro::test

#endif  // LUMIRO_TESTS_TEST_UTIL_H
