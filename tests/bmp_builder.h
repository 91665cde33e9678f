// bmp_builder.h - builds BMP files byte by byte for the tests, independently
// of the encoder under test, with every header field under the test's
// control (so a test can also build the broken files).
#ifndef LUMIRO_TESTS_BMP_BUILDER_H
#define LUMIRO_TESTS_BMP_BUILDER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumiro::test {

struct BmpFields {
  int width = 0;
  int height = 0;                          // stored as given; negative = rows top-down
  std::vector<std::vector<uint8_t>> rows;  // palette indices, top row first
  uint32_t infoSize = 40;
  uint16_t bits = 8;
  uint32_t compression = 0;
  // Colour table as (red, green, blue); empty: 256 grey entries, i -> level i.
  std::vector<std::array<uint8_t, 3>> palette;
  uint32_t coloursUsed = 0;  // the header field; 0 means "all of them"
  size_t gap = 0;            // unused bytes between colour table and pixels
  uint8_t fill = 0;          // value of the row fill bytes (0: black if leaked)
  bool lastRowFill = true;   // false: the file ends right after the last pixel
};

inline void Put(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<uint8_t> BuildBmp(const BmpFields& s) {
  std::vector<std::array<uint8_t, 3>> palette = s.palette;
  if (palette.empty()) {
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      palette.push_back({v, v, v});
    }
  }
  const size_t offset = 14 + s.infoSize + 4 * palette.size() + s.gap;
  const size_t w = static_cast<size_t>(s.width);
  const size_t stride = (w + 3) / 4 * 4;
  std::vector<uint8_t> b(offset, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put(b, 10, offset, 4);
  Put(b, 14, s.infoSize, 4);
  Put(b, 18, static_cast<uint32_t>(s.width), 4);
  Put(b, 22, static_cast<uint32_t>(s.height), 4);
  Put(b, 26, 1, 2);
  Put(b, 28, s.bits, 2);
  Put(b, 30, s.compression, 4);
  Put(b, 46, s.coloursUsed, 4);
  for (size_t i = 0; i < palette.size(); ++i) {
    const size_t at = 14 + s.infoSize + 4 * i;
    b[at] = palette[i][2];  // stored blue, green, red
    b[at + 1] = palette[i][1];
    b[at + 2] = palette[i][0];
  }
  const size_t n = s.rows.size();
  for (size_t k = 0; k < n; ++k) {
    const auto& row = s.height < 0 ? s.rows[k] : s.rows[n - 1 - k];  // bottom-up: last row first
    b.insert(b.end(), row.begin(), row.end());
    if (k + 1 < n || s.lastRowFill) b.insert(b.end(), stride - w, s.fill);
  }
  Put(b, 2, b.size(), 4);
  return b;
}

// A width x height page of one level, with the given (row, column, level)
// marks, as rows for BmpFields.
inline std::vector<std::vector<uint8_t>> Page(
    int width, int height, uint8_t background,
    std::initializer_list<std::array<int, 3>> marks = {}) {
  std::vector<std::vector<uint8_t>> rows(
      static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width), background));
  for (const auto& m : marks) {
    rows[static_cast<size_t>(m[0])][static_cast<size_t>(m[1])] = static_cast<uint8_t>(m[2]);
  }
  return rows;
}

}  // namespace lumiro::test

#endif  // LUMIRO_TESTS_BMP_BUILDER_H
