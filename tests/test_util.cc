// test_util.cc - helpers shared by the tests.
#include "tests/test_util.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumiro::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumiro-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs a writable buffer, and pattern holds the
  // real directory name only once the call succeeds.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Needs at least one row, since the width is the first row's length; {"#.", ".#"} gives "2\n2\n00
// FF \nFF 00 \n".
std::string TextImageFromArt(const std::initializer_list<const char*>& rows) {
  std::string out = std::to_string(rows.size()) + "\n" +
                    std::to_string(std::strlen(*rows.begin())) + "\n";
  for (const char* row : rows) {
    for (const char* p = row; *p != '\0'; ++p) out += *p == '#' ? "00 " : "FF ";
    out += '\n';
  }
  return out;
}

}  // namespace lumiro::test
