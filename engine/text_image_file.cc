// text_image_file.cc - a single-pass reader of the text image file.
#include "engine/text_image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace lumiro {
namespace {

// Digit values of hexadecimal characters, -1 for everything else.
constexpr std::array<int8_t, 256> MakeHexTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'A' + 10);
  return t;
}
constexpr std::array<int8_t, 256> kHex = MakeHexTable();

// White space as the C locale's isspace() sees it.
constexpr bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

class Cursor {
 public:
  explicit Cursor(std::string_view text)
      : m_p(reinterpret_cast<const unsigned char*>(text.data())), m_end(m_p + text.size()) {}

  void SkipSpace() {
    while (m_p < m_end && IsSpace(*m_p)) ++m_p;
  }

  // "%d": white space, optional sign, at least one decimal digit.  Values
  // beyond the range of int saturate.
  bool ReadDecimal(int& value) {
    SkipSpace();
    const unsigned char* p = m_p;
    bool negative = false;
    if (p < m_end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p >= m_end || *p < '0' || *p > '9') return false;
    int64_t v = 0;
    while (p < m_end && *p >= '0' && *p <= '9') {
      if (v <= INT_MAX) v = v * 10 + (*p - '0');
      ++p;
    }
    if (negative) v = -v;
    value = static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
    m_p = p;
    return true;
  }

  // The rest of a header line: up to and including its line feed, at most
  // 31 characters (what fgets into a 32-byte buffer takes).
  void SkipLineRest() {
    for (int n = 0; n < 31 && m_p < m_end; ++n) {
      if (*m_p++ == '\n') return;
    }
  }

  // "%x" into an int.
  bool ReadHex(int32_t& value) {
    SkipSpace();
    const unsigned char* p = m_p;
    // The common case: two hex digits followed by white space or the end.
    if (m_end - p >= 3) {
      const int hi = kHex[p[0]], lo = kHex[p[1]];
      if ((hi | lo) >= 0 && IsSpace(p[2])) {
        value = hi * 16 + lo;
        m_p = p + 2;
        return true;
      }
    }
    bool negative = false;
    if (p < m_end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    bool digits = false;
    if (p < m_end && *p == '0') {
      digits = true;
      ++p;
      if (p < m_end && (*p | 0x20) == 'x') ++p;  // the prefix, as scanf takes it
    }
    uint64_t v = 0;
    while (p < m_end && kHex[*p] >= 0) {
      digits = true;
      if (v <= (UINT64_MAX >> 4)) {
        v = v * 16 + static_cast<uint64_t>(kHex[*p]);
      } else {
        v = UINT64_MAX;
      }
      ++p;
    }
    if (!digits) return false;
    if (negative) v = ~v + 1;
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    m_p = p;
    return true;
  }

 private:
  const unsigned char* m_p;
  const unsigned char* m_end;
};

}  // namespace

TextImageResult ParseTextImage(std::string_view text, TextImage& image) {
  image = TextImage{};
  TextImageResult result;
  Cursor cursor(text);
  int height = 0, width = 0;
  if (!cursor.ReadDecimal(height) || height < 1) {
    result.status = TextImageStatus::kInvalidHeight;
    result.message = "Invalid height on line 1 of file";
    return result;
  }
  cursor.SkipLineRest();
  if (!cursor.ReadDecimal(width) || width < 1) {
    result.status = TextImageStatus::kInvalidWidth;
    result.message = "Invalid width on line 2 of file";
    return result;
  }
  cursor.SkipLineRest();

  // Every value takes at least one character and one separator, so the text
  // bounds the number of values that can be present whatever the header says.
  const uint64_t total = static_cast<uint64_t>(height) * static_cast<uint64_t>(width);
  std::vector<int32_t> pixels;
  pixels.reserve(static_cast<size_t>(std::min<uint64_t>(total, text.size() / 2 + 1)));
  for (uint64_t i = 0; i < total; ++i) {
    int32_t v;
    if (!cursor.ReadHex(v)) {
      result.status = TextImageStatus::kBadValue;
      result.errorRow = static_cast<int>(i / static_cast<uint64_t>(width));
      result.errorCol = static_cast<int>(i % static_cast<uint64_t>(width));
      char buf[80];
      std::snprintf(buf, sizeof buf, "Error reading file at (%d,%d)\n", result.errorRow,
                    result.errorCol);
      result.message = buf;
      return result;
    }
    pixels.push_back(v);
  }
  image.height = height;
  image.width = width;
  image.pixels = std::move(pixels);
  return result;
}

TextImageResult ReadTextImage(const std::string& path, TextImage& image) {
  image = TextImage{};
  TextImageResult result;
  auto fail = [&](int err) {
    result.status = TextImageStatus::kCannotOpen;
    result.message = path + ": " + std::strerror(err);
    return result;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail(err);
  }
  std::string text;
  if (S_ISREG(st.st_mode) && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(err);
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ParseTextImage(text, image);
}

std::string FormatTextImage(const uint8_t* grey, int height, int width, int threshold) {
  std::string out;
  out.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1) + 24);
  char header[32];
  std::snprintf(header, sizeof header, "%d\n%d\n", height, width);
  out += header;
  for (int r = 0; r < height; ++r) {
    const uint8_t* row = grey + static_cast<size_t>(r) * static_cast<size_t>(width);
    for (int c = 0; c < width; ++c) out += row[c] < threshold ? "00 " : "FF ";
    out += '\n';
  }
  return out;
}

}  // namespace lumiro
