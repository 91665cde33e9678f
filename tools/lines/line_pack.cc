// line_pack.cc - writing a file of line images.
#include "tools/lines/line_pack.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace lumiro::lines {

// The file is still open here only when Close was not reached, so the partial temporary is deleted
// and nothing appears under the final name.
CLinePackWriter::~CLinePackWriter() {
  if (m_file != nullptr) {
    std::fclose(m_file);
    std::remove(m_temp.c_str());
  }
}

bool CLinePackWriter::Open(const std::string& path, const LineImageShape& shape, std::string& error) {
  m_path = path;
  m_temp = path + ".tmp";
  m_file = std::fopen(m_temp.c_str(), "wb");
  if (m_file == nullptr) {
    error = m_temp + ": " + std::strerror(errno);
    return false;
  }
  m_height = shape.height;
  // The subtraction drops the terminating NUL. Write results go unchecked here and in Add, because
  // the stream's error flag stays set until Close reads it.
  std::fwrite(kLinePackMagic, 1, sizeof(kLinePackMagic) - 1, m_file);
  Put(kLinePackVersion);
  Put(static_cast<uint32_t>(shape.height));
  Put(static_cast<uint32_t>(std::lround(shape.xHeight * 1000.0)));
  Put(static_cast<uint32_t>(std::lround(shape.baselineRow * 1000.0)));
  return true;
}

void CLinePackWriter::Put(uint32_t v) {
  // Shifting fixes the byte order whatever the host's: 258 is written as 2, 1, 0, 0.
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  std::fwrite(b, 1, 4, m_file);
}

void CLinePackWriter::Add(const LineImage& image, const std::string& text) {
  // An image of another height is stored as width 0 with its text but no pixels, which keeps a
  // reader in step.
  const bool empty = image.Empty() || image.height != m_height;
  Put(empty ? 0U : static_cast<uint32_t>(image.width));
  Put(static_cast<uint32_t>(text.size()));
  std::fwrite(text.data(), 1, text.size(), m_file);
  if (!empty) std::fwrite(image.grey.data(), 1, image.grey.size(), m_file);
  ++m_count;
}

bool CLinePackWriter::Close(std::string& error) {
  if (m_file == nullptr) {
    error = m_path + ": not open";
    return false;
  }
  const bool ok = std::ferror(m_file) == 0 && std::fflush(m_file) == 0;
  // fclose may overwrite errno, so the cause of a failed flush is kept first.
  const int saved = errno;
  std::fclose(m_file);
  // Cleared so that the destructor does not close the stream again.
  m_file = nullptr;
  if (!ok || std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
    error = m_path + ": " + std::strerror(ok ? errno : saved);
    std::remove(m_temp.c_str());
    return false;
  }
  return true;
}

}  // namespace lumiro::lines
