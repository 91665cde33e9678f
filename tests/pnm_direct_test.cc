// pnm_direct_test.cc - binary PBM, PGM and PPM read here give the levels
// Leptonica's reading gives (odd widths, comments in the header, every
// level); the kinds left to Leptonica are refused here and still decoded,
// and a raster cut short is refused here and reported by Leptonica.
#include <allheaders.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/decode.h"
#include "io/pix_grey.h"
#include "io/pnm_direct.h"

namespace lumiro {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pnm(const std::string& header, const Bytes& raster) {
  Bytes b(header.begin(), header.end());
  b.insert(b.end(), raster.begin(), raster.end());
  return b;
}

Bytes Noise(size_t n, uint32_t seed) {
  Bytes b(n);
  for (uint8_t& v : b) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<uint8_t>(seed >> 23);
  }
  return b;
}

std::array<uint64_t, 256> Histogram(const Bytes& grey) {
  std::array<uint64_t, 256> counted{};
  for (const uint8_t v : grey) ++counted[v];
  return counted;
}

// What Leptonica's reading makes of the file; the levels PixToGrey counts
// are those of the page it gives.
Bytes LeptonicaLevels(const Bytes& file, int& w, int& h) {
  PixPtr pix(pixReadMemPnm(file.data(), file.size()));
  Bytes grey;
  std::string problem;
  std::array<uint64_t, 256> levels{};
  if (!pix || PixToGrey(pix.get(), w, h, grey, levels, problem) != 0) return {};
  EXPECT_EQ(levels, Histogram(grey));
  return grey;
}

TEST(ReadPnmDirectly, GivesLeptonicasLevels) {
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"pgm", Pnm("P5\n37 23\n255\n", Noise(37 * 23, 1))},
      {"pgm_every_level", Pnm("P5 256 1 255 ", [] {
         Bytes b;
         for (int v = 0; v < 256; ++v) b.push_back(static_cast<uint8_t>(v));
         return b;
       }())},
      {"pgm_comment_lines", Pnm("P5\n# scanned\n# at 300 dpi\n37 23\n255\n", Noise(37 * 23, 2))},
      {"pbm_partial_bytes", Pnm("P4\n13 7\n", Noise(2 * 7, 3))},
      {"pbm_whole_bytes", Pnm("P4 64 5\n", Noise(8 * 5, 4))},
      {"ppm", Pnm("P6\n37 23\n255\n", Noise(3 * 37 * 23, 5))},
      {"bytes_after_the_pixels", Pnm("P5\n4 2\n255\n", Noise(8 + 5, 6))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int w = 0, h = 0;
    const Bytes expected = LeptonicaLevels(c.file, w, h);
    ASSERT_FALSE(expected.empty());
    GreyPage page;
    ASSERT_TRUE(ReadPnmDirectly(c.file, page));
    EXPECT_EQ(page.width, w);
    EXPECT_EQ(page.height, h);
    EXPECT_EQ(page.grey, expected);
    ASSERT_TRUE(page.levels.has_value());
    EXPECT_EQ(*page.levels, Histogram(page.grey));
  }
}

TEST(ReadPnmDirectly, OtherKindsAndShortRastersAreLeftToLeptonica) {
  struct Case {
    const char* name;
    Bytes file;
    DecodeStatus decoded;  // by DecodeBytes, through Leptonica
  } cases[] = {
      {"plain_pgm", Pnm("P2\n2 2\n255\n0 64 128 255\n", {}), DecodeStatus::kOk},
      {"pgm_16_bits", Pnm("P5\n2 2\n65535\n", Noise(8, 7)), DecodeStatus::kOk},
      {"pgm_maxval_15", Pnm("P5\n2 2\n15\n", Bytes{0, 5, 10, 15}), DecodeStatus::kOk},
      {"pgm_cut_short", Pnm("P5\n37 23\n255\n", Noise(37 * 23 - 1, 8)), DecodeStatus::kCorrupt},
      {"ppm_cut_short", Pnm("P6\n4 4\n255\n", Noise(47, 9)), DecodeStatus::kCorrupt},
      {"no_space_after_the_header", Pnm("P5\n2 1\n255", {}), DecodeStatus::kCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreyPage page;
    EXPECT_FALSE(ReadPnmDirectly(c.file, page));
    EXPECT_EQ(page.width, 0);
    EXPECT_TRUE(page.grey.empty());
    EXPECT_EQ(DecodeBytes(c.file, "page").status, c.decoded);
  }
}

}  // namespace
}  // namespace lumiro
