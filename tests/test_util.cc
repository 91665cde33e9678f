// test_util.cc - helpers shared by the tests.
#include "tests/test_util.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumiro::test {

// Makes what the tests work on: a scratch directory, files written and read back as raw bytes,
// text images drawn from rows of characters, and small PDF files assembled as strings. The
// constructor throws if the directory can't be made, so the destructor runs only for one that
// exists.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumiro-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // With an error code passed in, a failed removal is dropped instead of thrown out of the
  // destructor.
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

std::string TextImageFromArt(const std::initializer_list<const char*>& rows) {
  // The width comes from the first row alone, so there must be at least one row and all must be
  // equally long.
  std::string out = std::to_string(rows.size()) + "\n" +
                    std::to_string(std::strlen(*rows.begin())) + "\n";
  for (const char* row : rows) {
    for (const char* p = row; *p != '\0'; ++p) out += *p == '#' ? "00 " : "FF ";
    out += '\n';
  }
  return out;
}

std::vector<uint8_t> PdfOf(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t o : offsets) {
    char line[32];
    // Each entry must be exactly 20 bytes, space and newline included, because PDF readers find
    // entries by multiplying.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return std::vector<uint8_t>(pdf.begin(), pdf.end());
}

}  // namespace lumiro::test
