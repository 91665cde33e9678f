// Tests of the text image reader: what it accepts and how it rejects.
#include "io/text_image_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_util.h"

namespace lumiro {
namespace {

// Feeds the text image reader short texts and files and compares the status, message, size and
// pixels it gives with the expected ones. Two tables drive ParseTextImage, one of texts it takes
// and one of texts it refuses, and each entry becomes a test of its own. The tests after them
// cover the error position, the round trip through FormatTextImage, and files on disk, which live
// in a TempDir that goes with the test.
std::string Rows(int h, int w, const char* value) {
  std::string s = std::to_string(h) + "\n" + std::to_string(w) + "\n";
  for (int r = 0; r < h; ++r) {
    // The last value of a row gets its space too, so Rows(1, 2, "FF") ends in "FF FF \n", the
    // spacing FormatTextImage also writes.
    for (int c = 0; c < w; ++c) s += std::string(value) + " ";
    s += "\n";
  }
  return s;
}

struct AcceptCase {
  // Becomes the test's name suffix, so it must be unique within the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::string text;
  int height, width;
  std::vector<int32_t> pixels;  // empty: not checked
};

class AcceptTest : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptTest, Reads) {
  const AcceptCase& c = GetParam();
  TextImage img;
  const TextImageResult r = ParseTextImage(c.text, img);
  // An assertion, not an expectation: after a refusal the size and pixel checks below would only
  // add noise to the reader's message.
  ASSERT_EQ(r.status, TextImageStatus::kOk) << r.message;
  EXPECT_EQ(img.height, c.height);
  EXPECT_EQ(img.width, c.width);
  ASSERT_EQ(img.pixels.size(), static_cast<size_t>(c.height * c.width));
  if (!c.pixels.empty()) {
    EXPECT_EQ(img.pixels, c.pixels);
  }
}

// Header numbers are decimal, pixel values hexadecimal with an optional sign and 0x prefix: "16"
// is 16 rows, but "-0x10" is -16 and "1FF" is 511, kept although it exceeds a byte. Line breaks
// between values count as plain white space, so "oneLine" fills two rows from one line. Reading
// stops after height times width values, which is why the words after the 7 do no harm.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptTest,
    ::testing::Values(
        AcceptCase{"blank16", Rows(16, 16, "FF"), 16, 16, std::vector<int32_t>(256, 255)},
        AcceptCase{"caseAndPrefix", "1\n6\nff FF 0xFF 0XfF 00 0\n", 1, 6, {255, 255, 255, 255, 0, 0}},
        AcceptCase{"signs", "1\n3\n-1 +a -0x10\n", 1, 3, {-1, 10, -16}},
        AcceptCase{"oneLine", "2\n2\n00 FF FF 00", 2, 2, {0, 255, 255, 0}},
        AcceptCase{"anyWhiteSpace", "2\n2\n00\tFF\r\n\v\fFF   00\n", 2, 2, {0, 255, 255, 0}},
        AcceptCase{"crlf", "2\r\n2\r\n00 FF \r\nFF 00 \r\n", 2, 2, {0, 255, 255, 0}},
        AcceptCase{"trailingSpacesAfterHeight", "1   \n2\n00 FF\n", 1, 2, {0, 255}},
        AcceptCase{"headerLineRest", "1 some words\n2 more\n01 02\n", 1, 2, {1, 2}},
        AcceptCase{"threeByTwo", "3\n2\n0 1 2 3 4 5\n", 3, 2, {0, 1, 2, 3, 4, 5}},
        AcceptCase{"outOfRangeKept", "1\n2\n100 1FF\n", 1, 2, {256, 511}},
        AcceptCase{"trailingIgnored", "1\n1\n7 garbage here", 1, 1, {7}},
        // At most 31 characters of a header line are skipped: the rest of a
        // long line is read as the next field.
        AcceptCase{"longLineRest", std::string("1") + std::string(31, ' ') + "2\n00 11\n", 1, 2,
                   {0, 0x11}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RejectCase {
  const char* name;
  std::string text;
  TextImageStatus status;
  std::string message;
};

class RejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectTest, Rejects) {
  const RejectCase& c = GetParam();
  TextImage img;
  const TextImageResult r = ParseTextImage(c.text, img);
  EXPECT_EQ(r.status, c.status);
  // Compared whole, so the line break that ends the bad value messages, and is absent from the
  // others, is part of what is checked.
  EXPECT_EQ(r.message, c.message);
  // Holds even when the failure comes late: "missingLast" has five good values before the error,
  // and none of them may be left in the image.
  EXPECT_TRUE(img.pixels.empty());
}

const char* const kH = "Invalid height on line 1 of file";
const char* const kW = "Invalid width on line 2 of file";

// Positions are (row,column) from 0. In "missingLast" five of the 2 x 3 values are there, so the
// sixth, index 5, fails at row 5 / 3 = 1, column 5 % 3 = 2. In "oneGreaterThanG" the 1 is taken as
// the first value and the G fails as the second, at (0,1). The size limit is inclusive: 8192 x
// 8192 is exactly 67108864 and gets as far as its values, while one more row is refused. The
// product in "hugeHeader" is 10^18, far beyond 32 bits, so a wrapped product could slip under the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectTest,
    ::testing::Values(
        RejectCase{"empty", "", TextImageStatus::kInvalidHeight, kH},
        RejectCase{"noNumber", "abc\n2\n", TextImageStatus::kInvalidHeight, kH},
        RejectCase{"zeroHeight", "0\n2\n", TextImageStatus::kInvalidHeight, kH},
        RejectCase{"negativeHeight", "-3\n2\n", TextImageStatus::kInvalidHeight, kH},
        RejectCase{"noWidth", "2\n\nxyz\n", TextImageStatus::kInvalidWidth, kW},
        RejectCase{"zeroWidth", "2\n0\n", TextImageStatus::kInvalidWidth, kW},
        RejectCase{"missingLast", "2\n3\n0 0 0\n0 0\n", TextImageStatus::kBadValue,
                   "Error reading file at (1,2)\n"},
        RejectCase{"badAt1_5", "2\n6\n00 00 00 00 00 00\n00 00 00 00 00 zz\n",
                   TextImageStatus::kBadValue, "Error reading file at (1,5)\n"},
        RejectCase{"oneGreaterThanG", "1\n3\n1G 00 00\n", TextImageStatus::kBadValue,
                   "Error reading file at (0,1)\n"},
        // The largest page is read as far as its values go; a header beyond
        // it is refused before any value is read or any memory reserved.
        RejectCase{"largestPageShortFile", "8192\n8192\n00 00\n", TextImageStatus::kBadValue,
                   "Error reading file at (0,2)\n"},
        RejectCase{"pageTooLarge", "8193\n8192\n00 00\n", TextImageStatus::kTooLarge,
                   "Page of 8193 x 8192 pixels is too large (at most 67108864 pixels)"},
        RejectCase{
            "hugeHeader", "1000000000\n1000000000\n00 00\n", TextImageStatus::kTooLarge,
            "Page of 1000000000 x 1000000000 pixels is too large (at most 67108864 pixels)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextImageFileTest, ValueTooFewReportsLastPosition) {
  std::string text = Rows(16, 16, "FF");
  // That leaves 255 of the 256 values, so the missing one has index 255: row 255 / 16 = 15, column
  // 255 % 16 = 15.
  text.resize(text.size() - 4);  // drop the last "FF \n"
  TextImage img;
  const TextImageResult r = ParseTextImage(text, img);
  EXPECT_EQ(r.errorRow, 15);
  EXPECT_EQ(r.errorCol, 15);
}

TEST(TextImageFileTest, FormatRoundTripsThroughReader) {
  const uint8_t grey[6] = {0, 100, 101, 255, 50, 200};
  // Values below the threshold become 00, and the threshold itself becomes FF: with 101, grey 100
  // is ink and grey 101 is paper.
  const std::string text = FormatTextImage(grey, 2, 3, 101);
  EXPECT_EQ(text, "2\n3\n00 00 FF \nFF 00 FF \n");
  TextImage img;
  ASSERT_EQ(ParseTextImage(text, img).status, TextImageStatus::kOk);
  // The round trip returns the two-level page, not the greys it was made from.
  EXPECT_EQ(img.pixels, (std::vector<int32_t>{0, 0, 255, 255, 0, 255}));
}

TEST(TextImageFileTest, ReadFileErrorsNameTheFile) {
  test::TempDir dir;
  TextImage img;
  TextImageResult r = ReadTextImage(dir.File("missing.txt"), img);
  EXPECT_EQ(r.status, TextImageStatus::kCannotOpen);
  EXPECT_NE(r.message.find("missing.txt"), std::string::npos);
  // Opening a directory for reading can succeed on Linux, so a failed open alone wouldn't catch
  // this case.
  r = ReadTextImage(dir.path().string(), img);  // a directory
  EXPECT_EQ(r.status, TextImageStatus::kCannotOpen);
  test::WriteFile(dir.File("ok.txt"), "1\n1\nFF\n");
  r = ReadTextImage(dir.File("ok.txt"), img);
  EXPECT_EQ(r.status, TextImageStatus::kOk);
  EXPECT_EQ(img.pixels, std::vector<int32_t>{255});
}

// Files that could hang the reader or exhaust memory are refused before a
// byte is read: a pipe (which would block until a writer came) and a file
// longer than kMaxTextImageBytes (sparse here, so it costs no disk).
TEST(TextImageFileTest, PipesAndOverlongFilesAreRefusedUnread) {
  test::TempDir dir;
  TextImage img;
  const std::string fifo = dir.File("fifo.txt");
  // Nothing ever opens the pipe for writing, so a reader that did a blocking open here would hang
  // the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TextImageResult r = ReadTextImage(fifo, img);
  EXPECT_EQ(r.status, TextImageStatus::kCannotOpen);
  EXPECT_EQ(r.message, fifo + ": not a regular file");

  const std::string big = dir.File("big.txt");
  test::WriteFile(big, "1\n1\nFF\n");
  // Growing the file keeps the valid one-pixel page at its start, so the length alone is what gets
  // it refused.
  ASSERT_EQ(::truncate(big.c_str(), kMaxTextImageBytes + 1), 0);
  r = ReadTextImage(big, img);
  EXPECT_EQ(r.status, TextImageStatus::kTooLarge);
  EXPECT_EQ(r.message, big + ": too large for a text image file (" +
                           std::to_string(kMaxTextImageBytes + 1) + " bytes, at most " +
                           std::to_string(kMaxTextImageBytes) + ")");
  EXPECT_TRUE(img.pixels.empty());
  // One byte shorter, the same file is accepted: the limit is inclusive, and the zero bytes behind
  // the single pixel are ignored like other trailing text.
  ASSERT_EQ(::truncate(big.c_str(), kMaxTextImageBytes), 0);  // at the limit: read
  EXPECT_EQ(ReadTextImage(big, img).status, TextImageStatus::kOk);
  EXPECT_EQ(img.pixels, std::vector<int32_t>{255});
}

}  // namespace
}  // namespace lumiro
