// Tests of the 8-bit BMP decoder and encoder: the layouts the decoder reads,
// what the encoder writes, and the bit count probe.
#include "io/bmp_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bmp_builder.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

using Rows = std::vector<std::vector<uint8_t>>;

// A 5 x 3 page (5 columns, 3 fill bytes per stored row) with a different
// level in every row and column.
const Rows kPage = {{0, 10, 20, 30, 40}, {50, 60, 70, 80, 90}, {100, 110, 120, 130, 255}};

// Joins the rows top first and without fill bytes, the form in which a decoded page holds its
// levels.
std::vector<uint8_t> Flatten(const Rows& rows) {
  std::vector<uint8_t> out;
  for (const auto& r : rows) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Pairs the file to build with the page it must decode to. The two differ when a palette is
// involved, since fields.rows holds indices. The expected page needs at least one row, because the
// width is taken from the first.
struct LayoutCase {
  const char* name;
  test::BmpFields fields;
  Rows expected;  // grey levels, top row first
};

// GoogleTest finds this by argument-dependent lookup and names the case in failure messages
// instead of dumping the bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DecodeLayoutTest, GivesThePage) {
  const LayoutCase& c = GetParam();
  GreyPage out;
  std::string error;
  // Stops the test on failure, as the comparisons below would only repeat it.
  ASSERT_EQ(DecodeBmp(test::BuildBmp(c.fields), out, error), 0) << error;
  EXPECT_EQ(out.width, static_cast<int>(c.expected[0].size()));
  EXPECT_EQ(out.height, static_cast<int>(c.expected.size()));
  EXPECT_EQ(out.grey, Flatten(c.expected));
}

// A height of 0 means the number of rows. Passing -3 for a three-row page marks it top-down, while
// the rows themselves are still given top first. The size is read before the rows are moved away.
test::BmpFields Fields(Rows rows, int height = 0) {
  test::BmpFields s;
  s.width = static_cast<int>(rows[0].size());
  s.height = height != 0 ? height : static_cast<int>(rows.size());
  s.rows = std::move(rows);
  return s;
}

// Works on its own copy of the fields, so each case starts from the plain layout and states only
// what differs.
test::BmpFields With(test::BmpFields s, auto change) {
  change(s);
  return s;
}

// An index -> grey table of 4 levels and the page written in its indices.
const Rows kIndices = {{0, 1, 2, 3, 0}, {3, 2, 1, 0, 3}, {1, 1, 2, 2, 3}};
// Index i stands for level 85 * i, so the row 1, 1, 2, 2, 3 reads 85, 85, 170, 170, 255.
const Rows kIndicesAsGrey = {{0, 85, 170, 255, 0}, {255, 170, 85, 0, 255}, {85, 85, 170, 170, 255}};

std::vector<std::array<uint8_t, 3>> GreyTable(std::initializer_list<uint8_t> levels) {
  std::vector<std::array<uint8_t, 3>> t;
  for (uint8_t v : levels) t.push_back({v, v, v});
  return t;
}

// The name of a case becomes part of its test name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DecodeLayoutTest,
    ::testing::Values(
        LayoutCase{"standardBottomUp", Fields(kPage), kPage},
        LayoutCase{"topDown", Fields(kPage, -3), kPage},
        LayoutCase{"header124", With(Fields(kPage), [](auto& s) { s.infoSize = 124; }), kPage},
        LayoutCase{"header108WithGapBeforePixels",
                   With(Fields(kPage),
                        [](auto& s) {
                          s.infoSize = 108;
                          // The pixels now start at 14 + 108 + 1024 + 12 = 1158, so only the
                          // offset stored in the header leads to them, not the end of the colour
                          // table.
                          s.gap = 12;
                        }),
                   kPage},
        LayoutCase{"lastRowWithoutFill", With(Fields(kPage), [](auto& s) { s.lastRowFill = false; }),
                   kPage},
        LayoutCase{"shortTableDeclared",
                   With(Fields(kIndices),
                        [](auto& s) {
                          s.palette = GreyTable({0, 85, 170, 255});
                          // Pixels start at 14 + 40 + 4 * 4 = 70. Reading 256 entries here would
                          // take pixel bytes for colours.
                          s.coloursUsed = 4;
                        }),
                   kIndicesAsGrey},
        LayoutCase{"shortTableEndsAtPixelData",
                   With(Fields(kIndices),
                        [](auto& s) {
                          s.palette = GreyTable({0, 85, 170, 255});
                          // The table's length has to come from the space before the pixels: (70 -
                          // 54) / 4 = 4 entries.
                          s.coloursUsed = 0;  // "all 256", but only 4 stand before the pixels
                        }),
                   kIndicesAsGrey},
        LayoutCase{"invertedGreyTable",
                   With(Fields(kIndices),
                        [](auto& s) {
                          // Index 0 is white here, so a decoder that took the order of the indices
                          // for the order of brightness would fail.
                          s.palette = GreyTable({255, 170, 85, 0});
                          s.coloursUsed = 4;
                        }),
                   Rows{{255, 170, 85, 0, 255}, {0, 85, 170, 255, 0}, {170, 170, 85, 85, 0}}},
        // Luminance 0.299 R + 0.587 G + 0.114 B, rounded.
        LayoutCase{"colourTable",
                   With(Fields(kIndices),
                        [](auto& s) {
                          // Pure red gives 76.2, green 149.7 and blue 29.1, so green shows the
                          // rounding: cutting off the fraction would give 149 instead of 150.
                          s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
                          s.coloursUsed = 4;
                        }),
                   Rows{{76, 150, 29, 255, 76}, {255, 29, 150, 76, 255}, {150, 150, 29, 29, 255}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Decoded in the file's own buffer, every layout gives DecodeBmpPadded's
// page at every multiple (enlarged rows shorter than, as long as and longer
// than the stored ones), with or without room for the enlarged page.
TEST_P(DecodeLayoutTest, InPlaceGivesThePaddedPage) {
  const LayoutCase& c = GetParam();
  const std::vector<uint8_t> file = test::BuildBmp(c.fields);
  // The 5-pixel rows are stored in 8 bytes and become 5, 8 and 16 bytes long.
  for (const int multiple : {1, 4, 16}) {
    for (const size_t room : {size_t{0}, size_t{4096}}) {
      SCOPED_TRACE("multiple " + std::to_string(multiple) + " room " + std::to_string(room));
      GreyPage want, got;
      std::string error;
      ASSERT_EQ(DecodeBmpPadded(file, multiple, want, error), 0) << error;
      std::vector<uint8_t> buffer;
      // The room is spare capacity only. The buffer's size stays that of the file, so the decoder
      // is not handed extra bytes as if they were file contents.
      buffer.reserve(file.size() + room);
      buffer.assign(file.begin(), file.end());
      ASSERT_EQ(DecodeBmpPaddedInPlace(buffer, multiple, got, error), 0) << error;
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.height, want.height);
      EXPECT_EQ(got.grey, want.grey);
    }
  }
}

// Tall pages whose enlarged rows are longer than the stored ones: the first
// rows move towards the start of the buffer and the later ones towards its
// end, bottom-up and top-down, through a palette and without one.
TEST(DecodeBmpTest, InPlaceMovesRowsBothWays) {
  // A row of 17 pixels is stored in 20 bytes and enlarged to 32, and 150 rows become 160.
  Rows rows(150, std::vector<uint8_t>(17));
  // Values stay within 0 to 3 so that the four-entry palette covers them, and neighbouring rows
  // differ, so a row landing one place off is noticed.
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < 17; ++c) rows[r][c] = static_cast<uint8_t>((r * 31 + c * 7) % 4);
  for (const int height : {150, -150}) {
    for (const bool palette : {false, true}) {
      SCOPED_TRACE(std::to_string(height) + (palette ? " palette" : " grey"));
      test::BmpFields fields = Fields(rows, height);
      // None of these levels equals its index, so a pixel that missed the palette shows up.
      if (palette) fields.palette = GreyTable({200, 10, 120, 40});
      std::vector<uint8_t> file = test::BuildBmp(fields);
      GreyPage want, got;
      std::string error;
      ASSERT_EQ(DecodeBmpPadded(file, 16, want, error), 0) << error;
      // The enlarged page takes 32 * 160 = 5120 bytes, more than the whole file of 4078 bytes, or
      // 3070 with the short palette.
      file.reserve(file.size() + 8192);
      ASSERT_EQ(DecodeBmpPaddedInPlace(file, 16, got, error), 0) << error;
      EXPECT_EQ(got.width, 32);
      EXPECT_EQ(got.height, 160);
      EXPECT_EQ(got.grey, want.grey);
    }
  }
}

// The padded decoder supplies the expected error text, so the two must agree without the wording
// being fixed here.
TEST(DecodeBmpTest, InPlaceFailsAsThePaddedDecoderDoes) {
  const std::vector<std::pair<const char*, test::BmpFields>> cases = {
      {"index beyond the table", With(Fields(kIndices), [](auto& s) {
         // The page uses indices 0 to 3, so index 3 has no entry.
         s.palette = GreyTable({0, 85, 170});
         s.coloursUsed = 3;
       })},
      {"not eight bits", With(Fields(kPage), [](auto& s) { s.bits = 4; })},
  };
  for (const auto& [what, fields] : cases) {
    SCOPED_TRACE(what);
    std::vector<uint8_t> file = test::BuildBmp(fields);
    GreyPage want, got;
    // A recognisable earlier result, to show that a failed call leaves the pixels as they were.
    got.width = 2;
    got.height = 1;
    got.grey = {7, 8};
    std::string wantError, gotError;
    ASSERT_EQ(DecodeBmpPadded(file, 16, want, wantError), -1);
    file.reserve(file.size() + 4096);
    EXPECT_EQ(DecodeBmpPaddedInPlace(file, 16, got, gotError), -1);
    EXPECT_EQ(gotError, wantError);
    EXPECT_EQ(got.grey, (std::vector<uint8_t>{7, 8}));
  }
  std::vector<uint8_t> truncated = test::BuildBmp(Fields(kPage));
  // Removes one whole stored row, 5 pixels and 3 fill bytes. Losing just the 3 fill bytes of the
  // last row is accepted, as the lastRowWithoutFill case shows.
  truncated.resize(truncated.size() - 8);
  GreyPage got;
  std::string error;
  EXPECT_EQ(DecodeBmpPaddedInPlace(truncated, 16, got, error), -1);
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

TEST(DecodeBmpTest, FailureLeavesOutputUntouched) {
  GreyPage out{2, 1, {7, 8}};
  std::string error;
  std::vector<uint8_t> file = test::BuildBmp(Fields(kPage));
  file.erase(file.end() - 8, file.end());
  EXPECT_EQ(DecodeBmp(file, out, error), -1);
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;
  EXPECT_EQ(out.width, 2);
  EXPECT_EQ(out.grey, (std::vector<uint8_t>{7, 8}));
}

// The 5 x 3 page grows to 8 x 4, the next multiples of 4, so columns 5 to 7 and row 3 are the
// added white.
TEST(DecodeBmpTest, PaddedKeepsThePageTopLeftAndFillsWhite) {
  GreyPage out;
  std::string error;
  ASSERT_EQ(DecodeBmpPadded(test::BuildBmp(Fields(kPage)), 4, out, error), 0) << error;
  ASSERT_EQ(out.width, 8);
  ASSERT_EQ(out.height, 4);
  const std::vector<uint8_t> expected = {0,   10,  20,  30,  40,  255, 255, 255,  //
                                         50,  60,  70,  80,  90,  255, 255, 255,  //
                                         100, 110, 120, 130, 255, 255, 255, 255,  //
                                         255, 255, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(out.grey, expected);
}

TEST(EncodeBmpTest, WritesTheStandardLayout) {
  const GreyPage image{5, 3, Flatten(kPage)};
  const std::vector<uint8_t> file = EncodeBmp(image);
  // Fill bytes 0, 256 grey entries.
  std::vector<uint8_t> expected =
      test::BuildBmp(With(Fields(kPage), [](auto& s) { s.coloursUsed = 256; }));
  ASSERT_EQ(file.size(), expected.size());
  // 14 + 40 + 4 * 256 = 1078 bytes come before the pixels, and each 5-pixel row takes 8 bytes.
  ASSERT_EQ(file.size(), 1078u + 8 * 3);
  EXPECT_EQ(file[10] | file[11] << 8, 1078);
  EXPECT_EQ(file[28], 8);
  // The header fields the builder leaves 0, little-endian: the image size
  // (3 rows of 8 bytes) and 300 dpi in both directions (11811 pixels per
  // metre, 0x2E23).  Everything else is the builder's: the signature,
  // sizes, colour table, the bottom row first and the zero fill.
  const uint8_t sizeAndResolution[12] = {24, 0, 0, 0, 0x23, 0x2E, 0, 0, 0x23, 0x2E, 0, 0};
  // These twelve bytes are checked one by one and then copied into the expected file, so the
  // comparison of whole files below still covers everything else.
  for (size_t at = 34; at < 46; ++at) {
    EXPECT_EQ(file[at], sizeAndResolution[at - 34]) << "byte " << at;
    expected[at] = sizeAndResolution[at - 34];
  }
  EXPECT_EQ(file, expected);
}

TEST(EncodeBmpTest, RoundTripsEveryRowFill) {
  // Widths 1 to 8 meet each fill length from 0 to 3 twice: width 5 needs 3 bytes, width 8 none.
  for (int width = 1; width <= 8; ++width) {
    GreyPage image;
    image.width = width;
    image.height = 3;
    // 37 is odd, so the up to 24 levels are all different and a swapped or shifted pixel cannot go
    // unnoticed.
    for (int i = 0; i < width * 3; ++i) image.grey.push_back(static_cast<uint8_t>(i * 37 % 256));
    GreyPage back;
    std::string error;
    ASSERT_EQ(DecodeBmp(EncodeBmp(image), back, error), 0) << error;
    EXPECT_EQ(back.width, width);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.grey, image.grey) << "width " << width;
  }
}

TEST(ReadBitmapBitCountTest, ReadsByte28OrFails) {
  test::TempDir dir;
  // Returns the path it wrote, so that a file can be made inside the call that reads it.
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    test::WriteFile(dir.File(name), std::string(bytes.begin(), bytes.end()));
    return dir.File(name);
  };
  EXPECT_EQ(ReadBmpBitCount(write("grey.bmp", test::BuildBmp(Fields(kPage)))), 8);
  // Only the header field says 24 here; the pixels are still 8-bit, which shows that the probe
  // goes by the header.
  EXPECT_EQ(ReadBmpBitCount(
                write("rgb.bmp", test::BuildBmp(With(Fields(kPage), [](auto& s) { s.bits = 24; })))),
            24);
  // The 29 bytes do include byte 28, with the plausible value 8, but the field is two bytes long
  // and ends at byte 29, so the file is too short.
  EXPECT_EQ(ReadBmpBitCount(write("short.bmp", std::vector<uint8_t>(29, 8))), -1);
  EXPECT_EQ(ReadBmpBitCount(dir.File("missing.bmp")), -1);
  // On some systems a directory can be opened but not read, so this differs from the missing file,
  // yet it must give the same -1.
  EXPECT_EQ(ReadBmpBitCount(dir.path().string()), -1);
}

}  // namespace
}  // namespace lumiro
