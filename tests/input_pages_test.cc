// input_pages_test.cc - the one road from an input to ready pages: the BMP
// of 8 bits takes the import (its messages for a damaged one), other images
// the decoders, an input in no image format is a text image file when asked
// for, else refused naming what it is not or, where that is not wanted, as
// the decoders refuse it; a file and its bytes give the same pages.
#include "io/input_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/bmp_file.h"
#include "tests/bmp_builder.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

std::vector<uint8_t> Page8(int width, int height, uint16_t bits = 8, uint32_t compression = 0) {
  test::BmpFields f;
  f.width = width;
  f.height = height;
  f.bits = bits;
  f.compression = compression;
  f.rows.assign(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width), 255));
  f.rows[2][3] = 0;
  return test::BuildBmp(f);
}

TEST(InputPagesTest, EachKindOfInputTakesItsRoad) {
  const std::vector<uint8_t> bmp = Page8(20, 10);
  std::vector<uint8_t> truncated = bmp;
  truncated.resize(truncated.size() - 50);
  const std::string text = "16\n16\n";
  const std::vector<uint8_t> textBytes(text.begin(), text.end());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool textImage, notAnImage;
    InputPages::Failure failure;
    std::string message;  // a fragment
  };
  const std::vector<Case> cases = {
      {"an 8-bit BMP", bmp, false, true, InputPages::Failure::kNone, ""},
      {"a damaged 8-bit BMP: the import's message", truncated, false, true,
       InputPages::Failure::kUnreadable, "in: truncated"},
      {"a compressed 8-bit BMP: the import refuses it", Page8(20, 10, 8, 1), false, true,
       InputPages::Failure::kUnreadable, "in: compressed"},
      {"a text image file", textBytes, true, true, InputPages::Failure::kTextImage,
       "Error reading file"},
      {"text, not asked to be a text image", textBytes, false, true,
       InputPages::Failure::kUnreadable, "in: not an image"},
      {"text, refused by the decoders", textBytes, false, false,
       InputPages::Failure::kUnreadable, "in: unknown image format"},
  };
  for (const Case& c : cases) {
    InputSettings settings;
    settings.textImage = c.textImage;
    settings.notAnImage = c.notAnImage;
    const InputPages pages = ReadInputPages("in", c.bytes, settings);
    EXPECT_EQ(pages.failure, c.failure) << c.what;
    EXPECT_NE(pages.message.find(c.message), std::string::npos) << c.what << ": " << pages.message;
    EXPECT_EQ(pages.pages.empty(), c.failure != InputPages::Failure::kNone) << c.what;
  }
}

TEST(InputPagesTest, AFileAndItsBytesGiveTheSamePage) {
  test::TempDir dir;
  const std::vector<uint8_t> bmp = Page8(20, 10);
  const std::string path = dir.File("page.bmp");
  test::WriteFile(path, std::string(bmp.begin(), bmp.end()));
  const InputPages fromFile = ReadInputPages(path, path, nullptr, InputSettings{});
  const InputPages fromBytes = ReadInputPages(path, bmp, InputSettings{});
  ASSERT_EQ(fromFile.pages.size(), 1u);
  ASSERT_EQ(fromBytes.pages.size(), 1u);
  const InputPage& a = fromFile.pages[0];
  const InputPage& b = fromBytes.pages[0];
  EXPECT_EQ(a.name, path);
  EXPECT_EQ(a.width, 20);  // the image's own size; the page is enlarged to 32 x 16
  EXPECT_EQ(a.height, 10);
  EXPECT_EQ(a.image.width, 32);
  EXPECT_EQ(a.image.height, 16);
  EXPECT_EQ(a.image.grey, b.image.grey);
  EXPECT_EQ(a.threshold, b.threshold);
  // Binarised: the one black pixel is ink, everything else paper.
  EXPECT_EQ(a.image.grey[2 * 32 + 3], 0);
  EXPECT_EQ(a.image.grey[2 * 32 + 4], 255);
}

}  // namespace
}  // namespace lumiro
