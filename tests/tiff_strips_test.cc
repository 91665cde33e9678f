// tiff_strips_test.cc - grey TIFF pages read strip by strip give Leptonica's
// levels and their count: every compression read here, a predictor, strips
// that do not divide the page, one strip, the second page of a file, on one
// thread and on several; the kinds left to Leptonica (1-bit fax, RGB, white
// at 0, tiles) and a damaged strip are refused here and still decoded there.
#include <allheaders.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "io/decode.h"
#include "io/image_format.h"
#include "io/page_header.h"
#include "io/tiff_strips.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kW = 53, kH = 41;  // odd sizes

uint8_t Level(uint32_t r, uint32_t c) { return static_cast<uint8_t>((r * 7 + c * 13 + (r * c) % 11) & 0xff); }

// A TIFF file of one page of kW x kH per page written with libtiff: `tags`
// sets everything but the size, and the samples are `sample(r, c)` (8-bit
// rows; `bytesPerRow` of them a row for other kinds).
struct PageSpec {
  std::function<void(TIFF*)> tags;
  size_t bytesPerRow = kW;
  std::function<uint8_t(uint32_t, uint32_t)> sample = Level;
  bool tiled = false;
};

Bytes WriteTiff(const std::vector<PageSpec>& pages) {
  test::TempDir dir;
  const std::string path = dir.File("page.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  for (const PageSpec& p : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kW);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kH);
    p.tags(tif);
    std::vector<uint8_t> row(p.bytesPerRow);
    if (p.tiled) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
      std::vector<uint8_t> tile(16 * 16);
      for (uint32_t y = 0; y < kH; y += 16) {
        for (uint32_t x = 0; x < kW; x += 16) {
          for (uint32_t r = 0; r < 16; ++r)
            for (uint32_t c = 0; c < 16; ++c) tile[r * 16 + c] = p.sample(y + r, x + c);
          TIFFWriteTile(tif, tile.data(), x, y, 0, 0);
        }
      }
    } else {
      for (uint32_t r = 0; r < kH; ++r) {
        for (size_t c = 0; c < p.bytesPerRow; ++c) row[c] = p.sample(r, static_cast<uint32_t>(c));
        EXPECT_EQ(TIFFWriteScanline(tif, row.data(), r, 0), 1);
      }
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  const std::string text = test::ReadFile(path);
  return Bytes(text.begin(), text.end());
}

std::function<void(TIFF*)> Grey(uint16_t compression, uint32_t rowsPerStrip, uint16_t predictor = 1) {
  return [=](TIFF* tif) {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
  };
}

// Where the file's pages' directories are.
std::vector<uint64_t> Directories(const Bytes& file) {
  std::vector<PageHeader> headers;
  std::string problem;
  EXPECT_EQ(ReadPageHeaders(file, ImageFormat::kTiff, headers, problem), 0) << problem;
  std::vector<uint64_t> at;
  for (const PageHeader& h : headers) at.push_back(h.tiffOffset);
  return at;
}

std::array<uint64_t, 256> Histogram(const Bytes& grey) {
  std::array<uint64_t, 256> counted{};
  for (const uint8_t v : grey) ++counted[v];
  return counted;
}

TEST(ReadTiffStrips, GivesLeptonicasLevels) {
  struct Case {
    const char* name;
    std::vector<PageSpec> pages;
    size_t page;  // the one read
  } cases[] = {
      {"lzw_strips_of_3", {{Grey(COMPRESSION_LZW, 3)}}, 0},
      {"lzw_with_a_predictor", {{Grey(COMPRESSION_LZW, 4, PREDICTOR_HORIZONTAL)}}, 0},
      {"deflate", {{Grey(COMPRESSION_ADOBE_DEFLATE, 5)}}, 0},
      {"deflate_old_code", {{Grey(COMPRESSION_DEFLATE, 8)}}, 0},
      {"packbits", {{Grey(COMPRESSION_PACKBITS, 2)}}, 0},
      {"none", {{Grey(COMPRESSION_NONE, 6)}}, 0},
      {"one_strip", {{Grey(COMPRESSION_LZW, kH)}}, 0},
      {"one_row_a_strip", {{Grey(COMPRESSION_LZW, 1)}}, 0},
      {"second_page", {{Grey(COMPRESSION_NONE, 4), 53, [](uint32_t, uint32_t) { return uint8_t{9}; }},
                       {Grey(COMPRESSION_LZW, 3)}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = WriteTiff(c.pages);
    PIXA* all = pixaReadMemMultipageTiff(file.data(), file.size());
    ASSERT_NE(all, nullptr);
    PIX* pix = pixaGetPix(all, static_cast<l_int32>(c.page), L_CLONE);
    Bytes expected;
    for (uint32_t r = 0; r < kH; ++r) {
      for (uint32_t col = 0; col < kW; ++col) {
        l_uint32 v = 0;
        pixGetPixel(pix, static_cast<l_int32>(col), static_cast<l_int32>(r), &v);
        expected.push_back(static_cast<uint8_t>(v));
      }
    }
    pixDestroy(&pix);
    pixaDestroy(&all);
    const uint64_t directory = Directories(file)[c.page];
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      GreyPage page;
      ASSERT_TRUE(ReadTiffStripsDirectly(file, directory, page, threads));
      EXPECT_EQ(page.width, static_cast<int>(kW));
      EXPECT_EQ(page.height, static_cast<int>(kH));
      EXPECT_EQ(page.grey, expected);
      ASSERT_TRUE(page.levels.has_value());
      EXPECT_EQ(*page.levels, Histogram(page.grey));
    }
    // And the file's whole decoding, which reads such pages here.
    const DecodeResult decoded = DecodeBytes(file, "page");
    ASSERT_EQ(decoded.status, DecodeStatus::kOk);
    EXPECT_EQ(decoded.pages[c.page].grey, expected);
  }
}

// A page of many strips, shared among threads that claim them a few at a
// time: the same page on every number of threads.
TEST(ReadTiffStrips, ManyStripsSharedAmongThreadsAsOnOne) {
  const Bytes file = WriteTiff({{Grey(COMPRESSION_LZW, 1)}});
  const uint64_t directory = Directories(file)[0];
  GreyPage alone;
  ASSERT_TRUE(ReadTiffStripsDirectly(file, directory, alone, 1));
  for (const int threads : {2, 3, 8}) {
    GreyPage page;
    ASSERT_TRUE(ReadTiffStripsDirectly(file, directory, page, threads)) << threads;
    EXPECT_EQ(page.grey, alone.grey) << threads;
    EXPECT_EQ(page.levels, alone.levels) << threads;
  }
}

TEST(ReadTiffStrips, OtherKindsAndDamageAreLeftToLeptonica) {
  const auto tags = [](uint16_t bits, uint16_t samples, uint16_t photometric, uint16_t compression) {
    return [=](TIFF* tif) {
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
    };
  };
  Bytes damaged = WriteTiff({{Grey(COMPRESSION_LZW, 4)}});
  // A strip's first code bytes, after the 8-byte header, made nonsense.
  for (size_t k = 8; k < 40; ++k) damaged[k] = 0xff;
  struct Case {
    const char* name;
    Bytes file;
    DecodeStatus decoded;  // by DecodeBytes, through Leptonica (which reads no tiles)
  } cases[] = {
      {"g4_fax", WriteTiff({{tags(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4), (kW + 7) / 8}}),
       DecodeStatus::kOk},
      {"rgb", WriteTiff({{tags(8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW), 3 * kW}}), DecodeStatus::kOk},
      {"white_at_zero", WriteTiff({{tags(8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW)}}),
       DecodeStatus::kOk},
      {"tiled", WriteTiff({{tags(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW), kW, Level, true}}),
       DecodeStatus::kCorrupt},
      {"damaged_strip", damaged, DecodeStatus::kCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreyPage page;
    EXPECT_FALSE(ReadTiffStripsDirectly(c.file, Directories(c.file)[0], page, 2));
    EXPECT_EQ(page.width, 0);
    EXPECT_TRUE(page.grey.empty());
    EXPECT_FALSE(page.levels.has_value());
    EXPECT_EQ(DecodeBytes(c.file, "page").status, c.decoded);
  }
}

}  // namespace
}  // namespace lumiro
