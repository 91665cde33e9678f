// decode_test.cc - every input format decoded to grey pages: the same test
// page written in each format by Leptonica gives back its grey levels and
// size; PDF pages follow the resolution; headers claiming huge pages are
// refused before decoding; unknown and broken inputs give their statuses and
// messages, and nothing on standard error; a decoded page prepared for
// recognition equals the BMP import of the same page.
#include <allheaders.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "io/bmp_file.h"
#include "io/bmp_import.h"
#include "io/colour_samples.h"
#include "io/decode.h"
#include "io/input_pages.h"
#include "io/pix_grey.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

using Bytes = std::vector<uint8_t>;

// The test page, 40 x 30 (neither a multiple of 16): white paper, a dark
// block (20), a black block (0) and a mid-grey block (128) that the 1-bit
// versions drop.  tests/data/decode_page.pdf holds this page scaled 3x, ink
// where it is darker than 128, as a G4 image of 300 dpi (120 x 90 pixels,
// 28.8 x 21.6 pt; made with Leptonica and tiff2pdf).
constexpr int kW = 40, kH = 30;

int Level(int r, int c) {
  if (r >= 15 && r <= 25 && c >= 20 && c <= 36) return 0;
  if (r >= 5 && r <= 12 && c >= 22 && c <= 35) return 128;
  if (r >= 4 && r <= 11 && c >= 3 && c <= 14) return 20;
  return 255;
}

Bytes GreyLevels(bool bilevel) {
  Bytes grey;
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) {
      const int v = Level(r, c);
      grey.push_back(static_cast<uint8_t>(bilevel ? (v < 128 ? 0 : 255) : v));
    }
  }
  return grey;
}

struct PixFree {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
using Pix = std::unique_ptr<PIX, PixFree>;

Pix MakePix(int depth) {
  Pix grey(pixCreate(kW, kH, 8));
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) pixSetPixel(grey.get(), c, r, static_cast<l_uint32>(Level(r, c)));
  }
  if (depth == 1) return Pix(pixThresholdToBinary(grey.get(), 128));
  if (depth == 32) return Pix(pixConvertTo32(grey.get()));
  if (depth == -8) return Pix(pixConvertGrayToColormap(grey.get()));  // colour-mapped
  return grey;
}

// Leptonica's writers to memory all take (&data, &size, pix, ...).
Bytes Take(l_uint8* data, size_t size) {
  Bytes bytes(data, data + size);
  lept_free(data);
  return bytes;
}

using Writer = std::function<Bytes()>;

template <typename F>
Writer Write(int depth, F write) {
  return [depth, write] {
    const Pix pix = MakePix(depth);
    l_uint8* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(write(&data, &size, pix.get()), 0);
    return Take(data, size);
  };
}

Bytes TwoPageTiff() {
  const Pix grey = MakePix(8), bilevel = MakePix(1);
  PIXA* pages = pixaCreate(2);
  pixaAddPix(pages, grey.get(), L_COPY);
  pixaAddPix(pages, bilevel.get(), L_COPY);
  l_uint8* data = nullptr;
  size_t size = 0;
  EXPECT_EQ(pixaWriteMemMultipageTiff(&data, &size, pages), 0);
  pixaDestroy(&pages);
  return Take(data, size);
}

struct FormatCase {
  const char* name;
  Writer write;
  std::vector<bool> bilevelPages;  // per page: the 1-bit version expected
  int tolerance;                   // largest difference per pixel allowed
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class DecodeFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(DecodeFormat, GivesTheTestPageBackInGrey) {
  const FormatCase& fc = GetParam();
  const Bytes bytes = fc.write();
  const DecodeResult result = DecodeBytes(bytes, "page");
  ASSERT_EQ(result.status, DecodeStatus::kOk) << result.error;
  EXPECT_EQ(result.error, "");
  ASSERT_EQ(result.pages.size(), fc.bilevelPages.size());
  for (size_t i = 0; i < result.pages.size(); ++i) {
    const GreyPage& page = result.pages[i];
    EXPECT_EQ(page.name, fc.bilevelPages.size() == 1 ? "page" : "page[" + std::to_string(i + 1) + "]");
    ASSERT_EQ(page.width, kW);
    ASSERT_EQ(page.height, kH);
    const Bytes want = GreyLevels(fc.bilevelPages[i]);
    ASSERT_EQ(page.grey.size(), want.size());
    int worst = 0;
    for (size_t k = 0; k < want.size(); ++k) worst = std::max(worst, std::abs(page.grey[k] - want[k]));
    EXPECT_LE(worst, fc.tolerance) << "page " << i + 1;
    // The levels a decoder counted on the way are those of its page.
    if (page.levels) {
      std::array<uint64_t, 256> counted{};
      for (const uint8_t v : page.grey) ++counted[v];
      EXPECT_EQ(*page.levels, counted) << "page " << i + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, DecodeFormat,
    testing::Values(
        FormatCase{"png_grey", Write(8, [](auto d, auto s, auto p) { return pixWriteMemPng(d, s, p, 0); }), {false}, 0},
        FormatCase{"png_colour_mapped", Write(-8, [](auto d, auto s, auto p) { return pixWriteMemPng(d, s, p, 0); }), {false}, 0},
        FormatCase{"png_rgb", Write(32, [](auto d, auto s, auto p) { return pixWriteMemPng(d, s, p, 0); }), {false}, 0},
        FormatCase{"png_1bit", Write(1, [](auto d, auto s, auto p) { return pixWriteMemPng(d, s, p, 0); }), {true}, 0},
        FormatCase{"tiff_lzw", Write(8, [](auto d, auto s, auto p) { return pixWriteMemTiff(d, s, p, IFF_TIFF_LZW); }), {false}, 0},
        FormatCase{"tiff_g4_fax", Write(1, [](auto d, auto s, auto p) { return pixWriteMemTiff(d, s, p, IFF_TIFF_G4); }), {true}, 0},
        FormatCase{"tiff_g3_fax", Write(1, [](auto d, auto s, auto p) { return pixWriteMemTiff(d, s, p, IFF_TIFF_G3); }), {true}, 0},
        FormatCase{"tiff_two_pages", TwoPageTiff, {false, true}, 0},
        FormatCase{"jpeg", Write(8, [](auto d, auto s, auto p) { return pixWriteMemJpeg(d, s, p, 95, 0); }), {false}, 40},
        FormatCase{"jpeg_progressive", Write(8, [](auto d, auto s, auto p) { return pixWriteMemJpeg(d, s, p, 95, 1); }), {false}, 40},
        FormatCase{"pgm", Write(8, [](auto d, auto s, auto p) { return pixWriteMemPnm(d, s, p); }), {false}, 0},
        FormatCase{"ppm", Write(32, [](auto d, auto s, auto p) { return pixWriteMemPnm(d, s, p); }), {false}, 0},
        FormatCase{"pbm", Write(1, [](auto d, auto s, auto p) { return pixWriteMemPnm(d, s, p); }), {true}, 0},
        FormatCase{"gif", Write(8, [](auto d, auto s, auto p) { return pixWriteMemGif(d, s, p); }), {false}, 0},
        FormatCase{"webp_lossless", Write(32, [](auto d, auto s, auto p) { return pixWriteMemWebP(d, s, p, 100, 1); }), {false}, 0},
        FormatCase{"bmp_8bit", Write(8, [](auto d, auto s, auto p) { return pixWriteMemBmp(d, s, p); }), {false}, 0},
        FormatCase{"bmp_24bit", Write(32, [](auto d, auto s, auto p) { return pixWriteMemBmp(d, s, p); }), {false}, 0},
        FormatCase{"bmp_1bit", Write(1, [](auto d, auto s, auto p) { return pixWriteMemBmp(d, s, p); }), {true}, 0}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

const std::string kPdfPage = std::string(LUMIRO_TEST_DATA_DIR) + "/decode_page.pdf";

// The PDF page (28.8 x 21.6 pt) at several resolutions: its size in pixels
// follows the resolution, its blocks are ink and its paper white (away from
// the blocks' edges, which rendering smooths).
TEST(DecodePdf, PageSizeFollowsTheResolution) {
  for (const int dpi : {300, 150, 600}) {
    DecodeOptions options;
    options.dpi = dpi;
    const DecodeResult result = DecodeFile(kPdfPage, options);
    ASSERT_EQ(result.status, DecodeStatus::kOk) << result.error;
    ASSERT_EQ(result.pages.size(), 1u);
    const GreyPage& page = result.pages[0];
    EXPECT_EQ(page.name, kPdfPage);
    EXPECT_EQ(page.width, 120 * dpi / 300) << dpi;
    EXPECT_EQ(page.height, 90 * dpi / 300) << dpi;
    const double scale = dpi / 100.0;  // page pixels per test-page pixel
    const auto at = [&](double r, double c) {
      return page.grey[static_cast<size_t>(r * scale) * static_cast<size_t>(page.width) +
                       static_cast<size_t>(c * scale)];
    };
    EXPECT_LT(at(20.5, 28.5), 60) << dpi;   // inside the black block
    EXPECT_LT(at(7.5, 8.5), 60) << dpi;     // inside the dark block
    EXPECT_EQ(at(8.5, 28.5), 255) << dpi;   // the mid-grey block, dropped at 1 bit
    EXPECT_EQ(at(1.5, 1.5), 255) << dpi;    // paper
  }
}

// A PNG signature and IHDR chunk (with its CRC) for a page of w x h 8-bit
// grey pixels, and nothing else: no pixel data to decode.
Bytes PngHeader(uint32_t w, uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const uint32_t v : {w, h}) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
  }
  for (const uint8_t v : {8, 0, 0, 0, 0}) b.push_back(v);  // depth, grey, methods
  uint32_t crc = 0xffffffffu;
  for (size_t i = 12; i < b.size(); ++i) {
    crc ^= b[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(crc >> s));
  return b;
}

// A little-endian TIFF whose one directory gives w x h 8-bit grey pixels in
// one strip of 1 byte.
Bytes TiffHeader(uint32_t w, uint32_t h) {
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto u16 = [&](uint32_t v) { b.push_back(v & 255); b.push_back((v >> 8) & 255); };
  const auto u32 = [&](uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
  const uint32_t tags[][3] = {{256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 1},
                              {262, 3, 1}, {273, 4, 8}, {278, 4, h}, {279, 4, 1}};
  u16(std::size(tags));
  for (const auto& t : tags) {
    u16(t[0]);
    u16(t[1]);
    u32(1);
    u32(t[2]);
  }
  u32(0);
  return b;
}

// A GIF whose screen and one image are w x h, with a 2-colour table and no
// image data.
Bytes GifHeader(uint16_t w, uint16_t h) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
             0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  const Bytes image = {0x2c, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                       0, 2, 0, 0x3b};
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

// A GIF whose screen is w x h and whose images are the frames given, each
// with a 2-colour table and no image data.
Bytes GifFrames(uint16_t w, uint16_t h, std::vector<std::pair<uint16_t, uint16_t>> frames) {
  Bytes b = GifHeader(w, h);
  b.resize(b.size() - 13);  // the one image and the trailer
  for (const auto& [fw, fh] : frames) {
    const Bytes image = {0x2c, 0, 0, 0, 0, uint8_t(fw), uint8_t(fw >> 8), uint8_t(fh), uint8_t(fh >> 8),
                         0, 2, 0};
    b.insert(b.end(), image.begin(), image.end());
  }
  b.push_back(0x3b);
  return b;
}

// A 24-bit BMP's headers for w x h pixels, without pixels.
Bytes BmpHeader(int32_t w, int32_t h) {
  Bytes b(54, 0);
  const auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(10, 54);
  put(14, 40);
  put(18, static_cast<uint32_t>(w));
  put(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  return b;
}

// A one-page PDF whose media box is w x h points, with a correct
// cross-reference table.
Bytes PdfWithPage(const std::string& w, const std::string& h) {
  return test::PdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] >>"});
}

struct RefusalCase {
  const char* name;
  std::function<Bytes()> input;
  int dpi;
  int64_t maxPixels;
  DecodeStatus status;
  const char* message;  // a fragment of the error, after "input: "
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class DecodeRefusal : public testing::TestWithParam<RefusalCase> {};

// Headers claiming huge pages hold no pixel data: had a decoder run, the
// input would have been refused as corrupt.  kTooLarge shows that the size
// was checked first.  No library prints anything on standard error.
TEST_P(DecodeRefusal, StatusAndMessage) {
  const RefusalCase& rc = GetParam();
  DecodeOptions options;
  options.dpi = rc.dpi;
  options.maxPixels = rc.maxPixels;
  testing::internal::CaptureStderr();
  const DecodeResult result = DecodeBytes(rc.input(), "input", options);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.status, rc.status) << result.error;
  EXPECT_TRUE(result.pages.empty());
  EXPECT_EQ(result.error.rfind("input: ", 0), 0u) << result.error;
  EXPECT_NE(result.error.find(rc.message), std::string::npos) << result.error;
  EXPECT_EQ(printed, "");
}

const Bytes kGreyPng = Write(8, [](auto d, auto s, auto p) { return pixWriteMemPng(d, s, p, 0); })();
const Bytes kGreyJpeg = Write(8, [](auto d, auto s, auto p) { return pixWriteMemJpeg(d, s, p, 90, 0); })();

Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// The JPEG's frame header (SOF0) patched to w x h.
Bytes JpegClaiming(uint16_t w, uint16_t h) {
  Bytes b = kGreyJpeg;
  for (size_t i = 2; i + 9 < b.size(); ++i) {
    if (b[i] == 0xff && b[i + 1] == 0xc0) {
      b[i + 5] = uint8_t(h >> 8), b[i + 6] = uint8_t(h), b[i + 7] = uint8_t(w >> 8), b[i + 8] = uint8_t(w);
      break;
    }
  }
  return b;
}

// A progressive JPEG of the test page with `scans` empty scans (a DC
// refinement of the grey component, no data) before its end: each is a
// pass over the whole image.
Bytes JpegWithEmptyScans(int scans) {
  Bytes b = Write(8, [](auto d, auto s, auto p) { return pixWriteMemJpeg(d, s, p, 90, 1); })();
  b.resize(b.size() - 2);  // the end-of-image marker
  const uint8_t sos[] = {0xff, 0xda, 0, 8, 1, 1, 0, 0, 0, 0x10};
  for (int i = 0; i < scans; ++i) b.insert(b.end(), sos, sos + sizeof sos);
  b.push_back(0xff);
  b.push_back(0xd9);
  return b;
}

// Scans up to the bound are read (the empty ones as damage); past it the
// file is refused (DecodeRefusal's jpeg_scan_bomb) without decoding them all.
TEST(DecodeJpeg, AProgressionOfAFewHundredScansIsRead) {
  const DecodeResult result = DecodeBytes(JpegWithEmptyScans(400), "scans.jpg");
  ASSERT_EQ(result.status, DecodeStatus::kOk) << result.error;
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_EQ(result.pages[0].width, kW);
  EXPECT_NE(result.pages[0].damage.find("damaged JPEG data"), std::string::npos) << result.pages[0].damage;
}

// A GIF of the largest page, its screen as large as its frame, is read.
TEST(DecodeGif, APageOfTheLargestSizeIsRead) {
  Pix page(pixCreate(8192, 8192, 8));
  pixSetAll(page.get());
  pixSetPixel(page.get(), 100, 200, 0);
  l_uint8* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(pixWriteMemGif(&data, &size, page.get()), 0);
  const DecodeResult result = DecodeBytes(Take(data, size), "largest.gif");
  ASSERT_EQ(result.status, DecodeStatus::kOk) << result.error;
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_EQ(result.pages[0].width, 8192);
  EXPECT_EQ(result.pages[0].height, 8192);
  EXPECT_EQ(result.pages[0].grey[200 * 8192 + 100], 0);
  EXPECT_EQ(result.pages[0].grey[200 * 8192 + 101], 255);
}

constexpr int64_t kBound = kMaxPagePixels;
const char* const kFormats = "supported: PNG, TIFF, JPEG, PNM (PBM, PGM, PPM, PAM), GIF, WebP, BMP, PDF";

INSTANTIATE_TEST_SUITE_P(
    HostileAndBroken, DecodeRefusal,
    testing::Values(
        RefusalCase{"png_100000_square", [] { return PngHeader(100000, 100000); }, 300, kBound, DecodeStatus::kTooLarge, "page too large: 100000 x 100000 pixels"},
        RefusalCase{"tiff_100000_square", [] { return TiffHeader(100000, 100000); }, 300, kBound, DecodeStatus::kTooLarge, "page too large: 100000 x 100000 pixels"},
        RefusalCase{"gif_65535_square", [] { return GifHeader(65535, 65535); }, 300, kBound, DecodeStatus::kTooLarge, "page too large: 65535 x 65535 pixels"},
        // The frames the decoder allocates count, not the screen: a page of
        // the largest size passes the bound (and then lacks its data) ...
        RefusalCase{"gif_8192_square_screen_and_frame", [] { return GifFrames(8192, 8192, {{8192, 8192}}); }, 300, kBound, DecodeStatus::kCorrupt, "cannot be decoded as GIF"},
        // ... while frames of more pixels in all than a page do not.
        RefusalCase{"gif_two_frames_beyond_a_page", [] { return GifFrames(8192, 8192, {{8192, 8192}, {16, 16}}); }, 300, kBound, DecodeStatus::kTooLarge, "frames too large: 67109120 pixels in all"},
        RefusalCase{"bmp_100000_square", [] { return BmpHeader(100000, -100000); }, 300, kBound, DecodeStatus::kTooLarge, "page too large: 100000 x 100000 pixels"},
        RefusalCase{"jpeg_65000_square", [] { return JpegClaiming(65000, 65000); }, 300, kBound, DecodeStatus::kTooLarge, "page too large: 65000 x 65000 pixels"},
        // 8192 x 8192 is 2^26 pixels; 8193 wide is too large once enlarged.
        RefusalCase{"png_just_over_once_enlarged", [] { return PngHeader(8193, 8192); }, 300, kBound, DecodeStatus::kTooLarge, "counted once enlarged to multiples of 16"},
        RefusalCase{"bound_from_options", [] { return kGreyPng; }, 300, 48 * 32 - 1, DecodeStatus::kTooLarge, "page too large: 40 x 30 pixels (at most 1535"},
        RefusalCase{"pdf_dpi_out_of_range", [] { return PdfWithPage("595", "842"); }, 5, kBound, DecodeStatus::kCannotRead, "resolution of 5 dpi out of range"},
        RefusalCase{"garbage", [] { return Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}; }, 300, kBound, DecodeStatus::kUnknownFormat, kFormats},
        RefusalCase{"empty", [] { return Bytes{}; }, 300, kBound, DecodeStatus::kUnknownFormat, "unknown image format"},
        RefusalCase{"jpeg_2000", [] { return Bytes{0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10}; }, 300, kBound, DecodeStatus::kUnknownFormat, kFormats},
        RefusalCase{"png_without_pixels", [] { return PngHeader(40, 30); }, 300, kBound, DecodeStatus::kCorrupt, "cannot be decoded as PNG"},
        RefusalCase{"png_cut_in_its_data", [] { return Cut(kGreyPng, kGreyPng.size() - 20); }, 300, kBound, DecodeStatus::kCorrupt, "cannot be decoded as PNG"},
        RefusalCase{"png_cut_in_its_header", [] { return Cut(kGreyPng, 20); }, 300, kBound, DecodeStatus::kCorrupt, "unreadable PNG header"},
        RefusalCase{"jpeg_scan_bomb", [] { return JpegWithEmptyScans(20000); }, 300, kBound, DecodeStatus::kTooLarge, "too many scans: more than 500"},
        RefusalCase{"jpeg_cut", [] { return Cut(kGreyJpeg, 100); }, 300, kBound, DecodeStatus::kCorrupt, "JPEG"},
        RefusalCase{"pgm_odd_maxval", [] { return Bytes{'P', '5', ' ', '2', ' ', '1', ' ', '2', '5', '\n', 1, 2}; }, 300, kBound, DecodeStatus::kCorrupt, "PNM"},
        RefusalCase{"tiff_strip_beyond_the_end", [] { return TiffHeader(40, 30); }, 300, kBound, DecodeStatus::kCorrupt, "cannot be decoded as TIFF"},
        RefusalCase{"tiff_zero_width", [] { return TiffHeader(0, 30); }, 300, kBound, DecodeStatus::kCorrupt, "TIFF"},
        RefusalCase{"pdf_broken", [] { Bytes b = PdfWithPage("595", "842"); b.resize(12); return b; }, 300, kBound, DecodeStatus::kCorrupt, "PDF"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(DecodePdf, EmptyA4PageIsWhiteAtTheChosenResolution) {
  DecodeOptions options;
  options.dpi = 100;
  const DecodeResult result = DecodeBytes(PdfWithPage("595", "842"), "a4.pdf", options);
  ASSERT_EQ(result.status, DecodeStatus::kOk) << result.error;
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_EQ(result.pages[0].width, 826);   // 595 pt at 100 dpi
  EXPECT_EQ(result.pages[0].height, 1169);  // 842 pt
  EXPECT_TRUE(std::all_of(result.pages[0].grey.begin(), result.pages[0].grey.end(),
                          [](uint8_t v) { return v == 255; }));
}

// Samples of 16 bits become their high byte, whatever the format: a 16-bit
// grey PNG (once taken by libpng's 8-bit output for linear light and
// brightened) reads as the same samples in a TIFF.
TEST(DecodeSixteenBits, EachLevelIsItsSamplesHighByte) {
  Pix wide(pixCreate(kW, kH, 16));
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) pixSetPixel(wide.get(), c, r, static_cast<l_uint32>(Level(r, c)) * 256 + 97);
  }
  for (const bool png : {true, false}) {
    SCOPED_TRACE(png ? "png" : "tiff");
    l_uint8* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(png ? pixWriteMemPng(&data, &size, wide.get(), 0)
                  : pixWriteMemTiff(&data, &size, wide.get(), IFF_TIFF_ZIP), 0);
    const DecodeResult result = DecodeBytes(Take(data, size), "input");
    ASSERT_EQ(result.status, DecodeStatus::kOk) << result.error;
    ASSERT_EQ(result.pages.size(), 1u);
    const GreyPage& page = result.pages[0];
    ASSERT_EQ(page.width, kW);
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < kW; ++c)
        ASSERT_EQ(page.grey[static_cast<size_t>(r * kW + c)], Level(r, c)) << r << ", " << c;
    }
  }
}

// A TIFF of the RGBA page written by libtiff with `extra` alpha: colours
// kept apart from their alpha (unassociated) or multiplied by it
// (associated), as the TIFF standard has them.
Bytes RgbaTiff(PIX* rgba, uint16_t extra) {
  test::TempDir dir;
  const std::string path = dir.File("page.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  std::vector<uint8_t> row(kW * 4);
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) {
      l_int32 red = 0, green = 0, blue = 0, alpha = 0;
      l_uint32 p = 0;
      pixGetPixel(rgba, c, r, &p);
      extractRGBAValues(p, &red, &green, &blue, &alpha);
      const auto store = [&](l_int32 v) {
        return static_cast<uint8_t>(extra == EXTRASAMPLE_ASSOCALPHA ? (v * alpha + 127) / 255 : v);
      };
      uint8_t* at = row.data() + c * 4;
      at[0] = store(red), at[1] = store(green), at[2] = store(blue), at[3] = static_cast<uint8_t>(alpha);
    }
    EXPECT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(r), 0), 1);
  }
  TIFFClose(tif);
  const std::string text = test::ReadFile(path);
  return Bytes(text.begin(), text.end());
}

// A page with an alpha channel is laid on white paper once, whichever file
// holds it: libtiff hands Leptonica colours multiplied by their alpha (it
// multiplies unassociated ones itself), PNG and WebP do not, and Leptonica
// writes its own colours unmultiplied in a TIFF it calls associated.  The
// grey levels and the colours a searchable PDF embeds are the same for all.
TEST(DecodeAlpha, APageIsLaidOnWhiteOnceInEveryFormat) {
  Pix rgba(pixCreate(kW, kH, 32));
  pixSetSpp(rgba.get(), 4);
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) {
      // Dark red ink, half covering in the upper rows, opaque below.
      const l_int32 alpha = r < 19 ? 128 : 255;
      l_uint32 pixel = 0;
      if (Level(r, c) == 255)
        composeRGBAPixel(255, 255, 255, alpha, &pixel);
      else
        composeRGBAPixel(160, 40, 40, alpha, &pixel);
      pixSetPixel(rgba.get(), c, r, pixel);
    }
  }
  // On white: red 160 * 128/255 + 127 = 207, green and blue 40 * 128/255 + 127 = 147.
  const std::array<int, 3> half{207, 147, 147}, full{160, 40, 40};
  const auto leptonica = [&](auto write) {
    l_uint8* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(write(&data, &size, rgba.get()), 0);
    return Take(data, size);
  };
  const std::vector<std::pair<const char*, Bytes>> files = {
      {"png", leptonica([](auto d, auto s, auto p) { return pixWriteMemPng(d, s, p, 0); })},
      {"webp", leptonica([](auto d, auto s, auto p) { return pixWriteMemWebP(d, s, p, 100, 1); })},
      {"tiff_leptonica", leptonica([](auto d, auto s, auto p) { return pixWriteMemTiff(d, s, p, IFF_TIFF_ZIP); })},
      {"tiff_unassociated", RgbaTiff(rgba.get(), EXTRASAMPLE_UNASSALPHA)},
      {"tiff_associated", RgbaTiff(rgba.get(), EXTRASAMPLE_ASSOCALPHA)}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const DecodeResult result = DecodeBytes(bytes, "input");
    ASSERT_EQ(result.status, DecodeStatus::kOk) << result.error;
    ASSERT_EQ(result.pages.size(), 1u);
    const GreyPage& page = result.pages[0];
    const std::vector<uint8_t> colours = ColourSamples(bytes, 0, kW, kH);
    ASSERT_EQ(colours.size(), static_cast<size_t>(kW * kH * 3));
    for (const int r : {16, 22}) {
      for (const int c : {21, 30}) {
        const std::array<int, 3>& want = r < 19 ? half : full;
        const size_t at = static_cast<size_t>(r * kW + c);
        EXPECT_NEAR(page.grey[at], Luminance(want[0], want[1], want[2]), 1) << r << ", " << c;
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(colours[at * 3 + k], want[k], 1) << r << ", " << c;
      }
    }
    EXPECT_EQ(page.grey[0], 255);  // paper stays white
  }
}

TEST(DecodeFile, NamesTheFileAndItsProblem) {
  test::TempDir dir;
  const std::string missing = dir.File("missing.png");
  DecodeResult result = DecodeFile(missing);
  EXPECT_EQ(result.status, DecodeStatus::kCannotRead);
  EXPECT_EQ(result.error, missing + ": cannot open: No such file or directory");

  result = DecodeFile(dir.path().string());
  EXPECT_EQ(result.status, DecodeStatus::kCannotRead);
  EXPECT_EQ(result.error, dir.path().string() + ": is a directory");

  const std::string text = dir.File("notes.png");
  test::WriteFile(text, "not an image at all\n");
  result = DecodeFile(text);
  EXPECT_EQ(result.status, DecodeStatus::kUnknownFormat);
  EXPECT_EQ(result.error, text + ": unknown image format (" + kFormats + ")");
}

// A file is read whole, small or larger than one read's piece: the pages of
// its bytes in memory, named by its path.
TEST(DecodeFile, GivesThePagesOfItsBytes) {
  test::TempDir dir;
  std::string pgm = "P5 400 300 255\n";  // 120 000 levels
  for (int i = 0; i < 400 * 300; ++i) pgm.push_back(static_cast<char>(i * 7 % 251));
  for (const std::string& bytes : {std::string(kGreyPng.begin(), kGreyPng.end()), pgm}) {
    const std::string path = dir.File("page");
    test::WriteFile(path, bytes);
    const DecodeResult fromFile = DecodeFile(path);
    const DecodeResult fromMemory = DecodeBytes(Bytes(bytes.begin(), bytes.end()), path);
    ASSERT_EQ(fromFile.status, DecodeStatus::kOk) << fromFile.error;
    ASSERT_EQ(fromFile.pages.size(), 1u);
    ASSERT_EQ(fromMemory.pages.size(), 1u);
    EXPECT_EQ(fromFile.pages[0].name, path);
    EXPECT_EQ(fromFile.pages[0].grey, fromMemory.pages[0].grey);
  }
}

// Every BMP whose header says 8 bits a pixel takes the exact road, damaged
// or not (the import then says what is wrong with it), and nothing else.
TEST(TakesExactBmpRoad, EveryBmpOfEightBitsAndNothingElse) {
  GreyPage page{kW, kH, GreyLevels(false)};
  const Bytes ours = EncodeBmp(page);
  const Bytes leptonica8 = Write(8, [](auto d, auto s, auto p) { return pixWriteMemBmp(d, s, p); })();
  Bytes beyondTable = ours;
  beyondTable[46] = 16;  // 16 colours declared, levels up to 255 used
  const struct {
    const char* name;
    Bytes bytes;
    bool exact;
  } cases[] = {
      {"ours", ours, true},
      {"leptonica 8-bit", leptonica8, true},
      {"truncated", Cut(ours, ours.size() - 100), true},
      {"cut inside its header", Cut(ours, 20), true},
      {"index beyond its table", beyondTable, true},
      {"1-bit", Write(1, [](auto d, auto s, auto p) { return pixWriteMemBmp(d, s, p); })(), false},
      {"24-bit", Write(32, [](auto d, auto s, auto p) { return pixWriteMemBmp(d, s, p); })(), false},
      {"png", kGreyPng, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TakesExactBmpRoad(c.bytes), c.exact) << c.name;
}

// PrepareGreyPage gives what LoadPage gives for the same page as an 8-bit
// BMP: padded size, grey levels and threshold; for a width that needs
// enlarging and one that does not.
TEST(PrepareGreyPage, EqualsTheBmpImportOfTheSamePage) {
  test::TempDir dir;
  for (const int width : {kW, 48}) {
    GreyPage bitmap{width, kH, {}};
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < width; ++c) bitmap.grey.push_back(static_cast<uint8_t>(Level(r, c % kW)));
    }
    const std::string bmpPath = dir.File("page.bmp");
    const Bytes bmp = EncodeBmp(bitmap);
    test::WriteFile(bmpPath, std::string(bmp.begin(), bmp.end()));
    ImportedPage imported;
    std::string error;
    ASSERT_EQ(LoadPage(bmpPath, imported, error), 0) << error;

    const DecodeResult decoded = DecodeBytes(bmp, "page.bmp");
    ASSERT_EQ(decoded.status, DecodeStatus::kOk) << decoded.error;
    GreyPage page = decoded.pages[0];
    const ImportedPage prepared = PrepareGreyPage(std::move(page));
    EXPECT_EQ(prepared.width, imported.width) << width;
    EXPECT_EQ(prepared.height, imported.height) << width;
    EXPECT_EQ(prepared.threshold, imported.threshold) << width;
    EXPECT_EQ(prepared.grey, imported.grey) << width;
  }
}

// A page whose width is a multiple of 16 (an A4 page at 300 dpi) is
// enlarged where the decoder put it, whichever decoder: its rows are not
// copied into another buffer, and the added rows are white.
TEST(PrepareGreyPage, EnlargesAPageOfSixteensWhereItWasDecoded) {
  constexpr int kWide = 48;
  Pix grey(pixCreate(kWide, kH, 8));
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kWide; ++c) pixSetPixel(grey.get(), c, r, static_cast<l_uint32>(Level(r, c % kW)));
  }
  const Pix bilevel(pixThresholdToBinary(grey.get(), 128));
  const Pix mapped(pixConvertGrayToColormap(grey.get()));
  using MemoryWriter = std::function<l_ok(l_uint8**, size_t*, PIX*)>;
  struct Case {
    const char* name;
    PIX* pix;
    MemoryWriter write;
  } cases[] = {
      {"tiff_lzw", grey.get(), [](auto d, auto s, auto p) { return pixWriteMemTiff(d, s, p, IFF_TIFF_LZW); }},
      {"tiff_g4_fax", bilevel.get(), [](auto d, auto s, auto p) { return pixWriteMemTiff(d, s, p, IFF_TIFF_G4); }},
      {"jpeg", grey.get(), [](auto d, auto s, auto p) { return pixWriteMemJpeg(d, s, p, 95, 0); }},
      {"pgm", grey.get(), [](auto d, auto s, auto p) { return pixWriteMemPnm(d, s, p); }},
      {"pbm", bilevel.get(), [](auto d, auto s, auto p) { return pixWriteMemPnm(d, s, p); }},
      {"gif", grey.get(), [](auto d, auto s, auto p) { return pixWriteMemGif(d, s, p); }},
      {"png_grey", grey.get(), [](auto d, auto s, auto p) { return pixWriteMemPng(d, s, p, 0); }},
      {"png_colour_mapped", mapped.get(), [](auto d, auto s, auto p) { return pixWriteMemPng(d, s, p, 0); }},
  };
  for (const Case& c : cases) {
    l_uint8* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(c.write(&data, &size, c.pix), 0) << c.name;
    const Bytes bytes = Take(data, size);
    DecodeResult decoded = DecodeBytes(bytes, "page");
    ASSERT_EQ(decoded.status, DecodeStatus::kOk) << c.name << ": " << decoded.error;
    GreyPage& page = decoded.pages[0];
    ASSERT_EQ(page.width, kWide) << c.name;
    const Bytes levels = page.grey;
    const uint8_t* const where = page.grey.data();
    const ImportedPage prepared = PrepareGreyPage(std::move(page));
    EXPECT_EQ(prepared.grey.data(), where) << c.name;
    ASSERT_EQ(prepared.height, 32) << c.name;
    EXPECT_TRUE(std::equal(levels.begin(), levels.end(), prepared.grey.begin())) << c.name;
    EXPECT_TRUE(std::all_of(prepared.grey.begin() + kWide * kH, prepared.grey.end(),
                            [](uint8_t v) { return v == 255; }))
        << c.name;
  }
}

}  // namespace
}  // namespace lumiro
