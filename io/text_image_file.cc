// text_image_file.cc - a single-pass reader of the text image file.
#include "io/text_image_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "image/huge_pages.h"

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

// Values of every pair of hexadecimal digits, indexed by the two bytes
// (first byte low), -1 for pairs that are not two digits.  Made when a text
// image is first read, not at every start of the process.
std::array<int16_t, 65536> MakePairTable() {
  std::array<int16_t, 65536> t{};
  for (int i = 0; i < 65536; ++i) {
    const int hi = kHex[static_cast<size_t>(i & 0xFF)], lo = kHex[static_cast<size_t>(i >> 8)];
    t[static_cast<size_t>(i)] = static_cast<int16_t>((hi | lo) >= 0 ? hi * 16 + lo : -1);
  }
  return t;
}
const std::array<int16_t, 65536>& PairTable() {
  static const std::array<int16_t, 65536> table = MakePairTable();
  return table;
}

// White space as the C locale's isspace() sees it.
constexpr bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

class CCursor {
 public:
  explicit CCursor(std::string_view text)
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

  // Appends values written the usual way, a separator followed by two hex
  // digits followed by white space, until `out` holds `limit` values or the
  // text looks different; the general reader takes over from there.
  void ReadPlainPairs(std::vector<int32_t>& out, size_t limit) {
    const unsigned char* p = m_p;
    const std::array<int16_t, 65536>& pair = PairTable();
    while (out.size() < limit && m_end - p >= 4 && IsSpace(p[0]) && IsSpace(p[3])) {
      const int v = pair[static_cast<size_t>(p[1] | (p[2] << 8))];
      if (v < 0) break;
      out.push_back(v);
      p += 3;
    }
    m_p = p;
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
  CCursor cursor(text);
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
  if (int64_t{height} * width > kMaxPagePixels) {
    result.status = TextImageStatus::kTooLarge;
    char buf[120];
    std::snprintf(buf, sizeof buf, "Page of %d x %d pixels is too large (at most %lld pixels)",
                  height, width, static_cast<long long>(kMaxPagePixels));
    result.message = buf;
    return result;
  }

  // Every value takes at least one character and one separator, so the text
  // bounds the number of values that can be present whatever the header says.
  const uint64_t total = static_cast<uint64_t>(height) * static_cast<uint64_t>(width);
  std::vector<int32_t> pixels;
  pixels.reserve(static_cast<size_t>(std::min<uint64_t>(total, text.size() / 2 + 1)));
  AdviseHugePages(pixels.data(), pixels.capacity() * sizeof(int32_t));
  for (uint64_t i = 0; i < total; i = pixels.size()) {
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
    cursor.ReadPlainPairs(pixels, static_cast<size_t>(total));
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
  // Without blocking: opening a pipe would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    result.status = TextImageStatus::kCannotOpen;
    result.message = path + ": not a regular file";
    return result;
  }
  if (st.st_size > kMaxTextImageBytes) {
    ::close(fd);
    result.status = TextImageStatus::kTooLarge;
    result.message = path + ": too large for a text image file (" + std::to_string(st.st_size) +
                     " bytes, at most " + std::to_string(kMaxTextImageBytes) + ")";
    return result;
  }
  std::string text;
  text.reserve(static_cast<size_t>(st.st_size));
  AdviseHugePages(text.data(), text.capacity());
  char buf[1 << 16];
  // A file that grows while it is read is cut at the limit.
  while (text.size() < static_cast<size_t>(kMaxTextImageBytes)) {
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

std::string FormatTextImageHeader(int height, int width) {
  char header[32];
  const int n = std::snprintf(header, sizeof header, "%d\n%d\n", height, width);
  return std::string(header, static_cast<size_t>(n));
}

size_t TextImageTextSize(int height, int width) {
  return FormatTextImageHeader(height, width).size() +
         static_cast<size_t>(height) * (3 * static_cast<size_t>(width) + 1);
}

void FormatTextImageRows(std::span<const uint8_t> rows, int width, int threshold,
                         std::span<char> out) {
  // Each grey level's three characters in the low bytes of a word.  Two
  // pixels go out as one 8-byte store 6 bytes apart; its 2 spare bytes land
  // on the next pixel, which is written after it, so the pairs stop one pixel
  // before the row's end and the last pixels go out 4 bytes at a time, whose
  // spare byte the line feed overwrites.  No store passes the end of its row.
  std::array<uint64_t, 256> cell{};
  for (int g = 0; g < 256; ++g)
    std::memcpy(&cell[static_cast<size_t>(g)], g < threshold ? "00 " : "FF ", 3);
  const size_t w = static_cast<size_t>(width);
  const size_t rowCount = rows.size() / w;
  char* dst = out.data();
  for (size_t r = 0; r < rowCount; ++r) {
    const uint8_t* row = rows.data() + r * w;
    size_t c = 0;
    for (; c + 2 < w; c += 2) {
      const uint64_t pair = cell[row[c]] | (cell[row[c + 1]] << 24);
      std::memcpy(dst, &pair, 8);
      dst += 6;
    }
    for (; c < w; ++c) {
      const uint32_t one = static_cast<uint32_t>(cell[row[c]]);
      std::memcpy(dst, &one, 4);
      dst += 3;
    }
    *dst++ = '\n';
  }
}

void FormatTextImageInto(std::span<const uint8_t> grey, int height, int width, int threshold,
                         std::span<char> out) {
  const std::string header = FormatTextImageHeader(height, width);
  std::memcpy(out.data(), header.data(), header.size());
  if (width <= 0) {  // rows of a line feed alone
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(header.size()), out.end(), '\n');
    return;
  }
  FormatTextImageRows(grey.first(static_cast<size_t>(height) * static_cast<size_t>(width)), width,
                      threshold, out.subspan(header.size()));
}

std::string FormatTextImage(const uint8_t* grey, int height, int width, int threshold) {
  std::string out(TextImageTextSize(height, width), '\0');
  FormatTextImageInto(
      std::span<const uint8_t>(grey, static_cast<size_t>(height) * static_cast<size_t>(width)),
      height, width, threshold, out);
  return out;
}

}  // namespace lumiro
