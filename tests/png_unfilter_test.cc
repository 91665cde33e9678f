// png_unfilter_test.cc - rows unfiltered as a block give the bytes of the
// filters' definitions applied row after row: every block size, widths
// around the 16-byte tiles, every mix of filters, the page's first row (no
// row above), levels at the extremes where Paeth's distances saturate; the
// bytes around the rows are never written, and an unknown filter type
// leaves the block as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "io/png_unfilter.h"

namespace lumiro {
namespace {

using Bytes = std::vector<uint8_t>;

// The definitions, byte by byte, with the row above given as `prior`
// (zeros for none).
void UnfilterByDefinition(uint8_t* rows, size_t stride, size_t n, size_t count, const uint8_t* prior) {
  const Bytes zeros(n, 0);
  if (prior == nullptr) prior = zeros.data();
  for (size_t k = 0; k < count; ++k) {
    uint8_t* row = rows + k * stride + 1;
    for (size_t i = 0; i < n; ++i) {
      const int a = i > 0 ? row[i - 1] : 0, b = prior[i], c = i > 0 ? prior[i - 1] : 0;
      int p = 0;
      switch (rows[k * stride]) {
        case 1: p = a; break;
        case 2: p = b; break;
        case 3: p = (a + b) / 2; break;
        case 4: {
          const int estimate = a + b - c;
          const int pa = std::abs(estimate - a), pb = std::abs(estimate - b), pc = std::abs(estimate - c);
          p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: break;
      }
      row[i] = static_cast<uint8_t>(row[i] + p);
    }
    prior = row;
  }
}

enum class Levels { kNoise, kExtremes };

// `count` rows of n bytes with 3 bytes between rows, the row above them
// (when `withPrior`) unfiltered, filter types from `type(k)`.
struct Block {
  static constexpr size_t kGap = 3;
  size_t n, count, stride;
  Bytes bytes, prior;

  template <class Type>
  Block(size_t width, size_t rows, bool withPrior, Levels levels, Type type, uint32_t seed)
      : n(width), count(rows), stride(width + 1 + kGap), bytes(rows * stride), prior(withPrior ? width : 0) {
    std::mt19937 random(seed);
    const auto level = [&] {
      return levels == Levels::kNoise ? static_cast<uint8_t>(random()) : (random() & 1) != 0 ? 255 : 0;
    };
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());  // the gaps too
    for (size_t k = 0; k < rows; ++k) {
      bytes[k * stride] = static_cast<uint8_t>(type(k));
      for (size_t i = 0; i < width; ++i) bytes[k * stride + 1 + i] = level();
    }
    for (uint8_t& b : prior) b = level();
  }

  const uint8_t* Prior() const { return prior.empty() ? nullptr : prior.data(); }
};

TEST(UnfilterRowBlockTest, SameBytesAsTheDefinitionsRowAfterRow) {
  struct Mix {
    const char* name;
    int (*type)(size_t k, uint32_t r);
  };
  const Mix mixes[] = {
      {"random", [](size_t, uint32_t r) { return static_cast<int>(r % 5); }},
      {"all None", [](size_t, uint32_t) { return 0; }},
      {"all Sub", [](size_t, uint32_t) { return 1; }},
      {"all Up", [](size_t, uint32_t) { return 2; }},
      {"all Average", [](size_t, uint32_t) { return 3; }},
      {"all Paeth", [](size_t, uint32_t) { return 4; }},
      {"Paeth only in the last set", [](size_t k, uint32_t r) { return k >= 48 ? 4 : static_cast<int>(r % 4); }},
  };
  for (const Mix& mix : mixes) {
    for (const size_t count : {16, 32, 48, 64}) {
      for (const size_t n : {1, 2, 15, 16, 17, 31, 33, 64, 79, 300}) {
        for (const bool withPrior : {false, true}) {
          for (const Levels levels : {Levels::kNoise, Levels::kExtremes}) {
            const uint32_t seed = static_cast<uint32_t>(count * 1000 + n * 2 + withPrior);
            std::mt19937 types(seed);
            const auto type = [&](size_t k) { return mix.type(k, types()); };
            Block block(n, count, withPrior, levels, type, seed);
            Bytes expected = block.bytes;
            UnfilterByDefinition(expected.data(), block.stride, n, count, block.Prior());
            ASSERT_TRUE(UnfilterRowBlock(block.bytes.data(), block.stride, n, count, block.Prior()));
            ASSERT_EQ(block.bytes, expected)
                << mix.name << ", " << count << " rows of " << n << " bytes, "
                << (withPrior ? "a row above" : "the first row")
                << (levels == Levels::kNoise ? ", noise" : ", levels 0 and 255");
          }
        }
      }
    }
  }
}

// A scanned page's width, the rows' bytes and type bytes one after another
// as inflated.
TEST(UnfilterRowBlockTest, RowsOfAPageWideScanInTheirBuffer) {
  constexpr size_t kWidth = 2481, kStride = kWidth + 1;
  std::mt19937 random(7);
  Bytes rows(64 * kStride), prior(kWidth);
  for (uint8_t& b : rows) b = static_cast<uint8_t>(random() % 9);  // small residues, as on paper
  for (size_t k = 0; k < 64; ++k) rows[k * kStride] = static_cast<uint8_t>(random() % 5);
  for (uint8_t& b : prior) b = static_cast<uint8_t>(200 + random() % 56);
  Bytes expected = rows;
  UnfilterByDefinition(expected.data(), kStride, kWidth, 64, prior.data());
  ASSERT_TRUE(UnfilterRowBlock(rows.data(), kStride, kWidth, 64, prior.data()));
  EXPECT_EQ(rows, expected);
}

TEST(UnfilterRowBlockTest, AnUnknownFilterTypeLeavesTheBlockAsItWas) {
  for (const size_t bad : {0, 17, 63}) {
    Block block(40, 64, true, Levels::kNoise, [&](size_t k) { return k == bad ? 5 : 3; }, 3);
    const Bytes before = block.bytes;
    EXPECT_FALSE(UnfilterRowBlock(block.bytes.data(), block.stride, block.n, 64, block.Prior()));
    EXPECT_EQ(block.bytes, before) << "type 5 in row " << bad;
  }
}

}  // namespace
}  // namespace lumiro
