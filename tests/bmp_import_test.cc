// Tests of the bitmap import: the threshold with its bookkeeping and tie
// rules, the page enlarged and binarised into the text image file, the
// process-wide state it sets, and the bad files it refuses without writing.
#include "io/bmp_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "io/bmp_file.h"
#include "io/text_image_file.h"
#include "image/grey_image.h"
#include "tests/bmp_builder.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// ComputeThreshold

// A 16 x 16 page holding `count` pixels of each `level`, in that order.
std::vector<uint8_t> PageOfLevels(const std::vector<std::pair<int, int>>& levels) {
  std::vector<uint8_t> page;
  // The pixels lie in runs, one run per list entry. That is enough for the threshold tests,
  // because the rule sums over pixel levels and takes no account of where a pixel lies.
  for (const auto& [level, count] : levels)
    page.insert(page.end(), static_cast<size_t>(count), static_cast<uint8_t>(level));
  return page;
}

// The counts of a case must add up to 256, since the test passes the page on as 16 x 16. The test
// checks that sum before it asks for a threshold.
struct ThresholdCase {
  const char* name;
  std::vector<std::pair<int, int>> levels;  // (grey level, pixel count), 256 pixels in all
  int expected;
};

// googletest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of a dump of the struct's bytes.
void PrintTo(const ThresholdCase& c, std::ostream* os) {
  *os << c.name;
}

class ThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(ThresholdTest, PicksTheCandidate) {
  const ThresholdCase& c = GetParam();
  const std::vector<uint8_t> page = PageOfLevels(c.levels);
  // This must be fatal: with a miscounted case the next call would be told of 256 pixels that the
  // vector does not hold.
  ASSERT_EQ(page.size(), 256u);
  EXPECT_EQ(ComputeThreshold(page, 16, 16), c.expected);
}

// The expected value is the first level that is not ink. In midGreyJoinsTheInk, candidate 1 sets
// 100 pixels of mean 0 against 156 of mean 199.4 and scores about 6.2e8. Candidate 101 sets 156 of
// mean 35.9 against 100 of mean 255 and scores about 7.5e8, so it wins. In
// noCandidateAtHighestMinusOne, 11 and 12 tie at 72 x 184 x 9 = 119232 and the lower is taken,
// while 13 would reach about 124975.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThresholdTest,
    ::testing::Values(
        // Every candidate 1..253 scores the same: the lowest wins.
        ThresholdCase{"blackAndWhiteGivesOne", {{0, 128}, {255, 128}}, 1},
        ThresholdCase{"midGreyJoinsTheInk", {{0, 100}, {100, 56}, {255, 100}}, 101},
        ThresholdCase{"levelOneJoinsTheInk", {{0, 100}, {1, 56}, {255, 100}}, 2},
        // The 120 pixels of level 1 (= lowest + 1) leave the light class in
        // the first step although they were never in it: nLight becomes
        // negative and no later candidate scores above 0.  Counting them
        // correctly would give 2.
        ThresholdCase{"lightClassLosesLevelLowestPlusOne", {{0, 30}, {1, 120}, {255, 106}}, 1},
        // Candidates stop at highest - 2: scoring 13 as well would pick 13.
        ThresholdCase{"noCandidateAtHighestMinusOne", {{10, 72}, {12, 92}, {14, 92}}, 11},
        ThresholdCase{"rangeOfThreeHasOneCandidate", {{0, 200}, {3, 56}}, 1},
        // No candidate: the highest level exceeds the lowest by less than 3.
        ThresholdCase{"blankWhitePage", {{255, 256}}, kNoContrastThreshold},
        ThresholdCase{"nearlyWhitePage", {{253, 100}, {255, 156}}, kNoContrastThreshold},
        ThresholdCase{"uniformBlackPage", {{0, 256}}, kNoContrastThreshold}),
    [](const auto& info) { return std::string(info.param.name); });

// The threshold as described, literally: sums over the pixels and a full
// pass over the page per candidate.
int LiteralThreshold(const std::vector<uint8_t>& page) {
  // The extremes start at the opposite ends of the byte range, so the first pixel sets both of
  // them.
  int lowest = 255, highest = 0;
  for (uint8_t p : page) {
    lowest = std::min<int>(lowest, p);
    highest = std::max<int>(highest, p);
  }
  // The first candidate lies one above the lowest level, so the dark class holds at least one
  // pixel from the start.
  const int t0 = lowest + 1;
  // With levels 0 to 3, t0 is 1 and 1 is the only candidate; with levels 0 to 2 there is none.
  // Past this return the highest level is at least t0 + 2, so both classes hold pixels and the two
  // divisions for the starting means cannot divide by zero.
  if (t0 > highest - 2) return kNoContrastThreshold;
  double nDark = 0, sumDark = 0, nLight = 0, sumLight = 0;
  for (uint8_t p : page) {
    // Pixels of level t0 itself enter neither class here. The loop below adds them to the dark
    // class after scoring t0, but also takes them from the light class, and the expected values
    // depend on that bookkeeping.
    if (p < t0) {
      nDark += 1;
      sumDark += p;
    } else if (p > t0) {
      nLight += 1;
      sumLight += p;
    }
  }
  double muDark = sumDark / nDark, muLight = sumLight / nLight;
  double scores[256] = {};
  for (int t = t0; t < highest - 1; ++t) {
    // The score is taken before level t changes class, so scores[t] describes a split in which the
    // levels below t are dark. This matches the binarising rule, where a pixel is ink when its
    // level is below the threshold.
    scores[t] = nDark * nLight * ((muLight - muDark) * (muLight - muDark));
    double m = 0;
    for (uint8_t p : page) m += p == t ? 1 : 0;
    nDark = nDark + m;
    // With 30 pixels of level 0, 120 of level 1 and 106 of level 255, nLight starts at 106 and
    // becomes -14 after candidate 1. From then on the product of the two counts is negative, so
    // candidate 1 stays the best.
    nLight = nLight - m;
    // The old mean is weighted with the old count, which is nDark - m now that nDark has been
    // updated. The counts therefore have to change before the means.
    muDark = ((nDark - m) * muDark + m * t) / nDark;
    // An empty or negative light class gets mean 0 instead of a division by zero. Its score cannot
    // exceed 0 in any case, because the light count is a factor of it.
    muLight = nLight > 0 ? ((nLight + m) * muLight - m * t) / nLight : 0;
  }
  int best = -1;
  for (int t = t0; t < highest - 1; ++t) {
    // The strict comparison keeps the lowest of equal candidates. The first candidate has two
    // filled classes with different means and so scores above 0, which means best is set whenever
    // this loop is reached.
    if (scores[t] > 0.0 && (best < 0 || scores[t] > scores[best])) best = t;
  }
  return best;
}

TEST(ThresholdTest, HistogramMatchesTheFullPassPerCandidate) {
  // Pages of every shape (odd sizes included) and of two kinds: a spread of
  // levels over a random range, and a few distinct levels with ties likely.
  std::mt19937 rng(11);
  for (int trial = 0; trial < 400; ++trial) {
    // Sizes run from 1 x 1 to 23 x 29. A single pixel has no contrast, so the early return is
    // within reach as well.
    const int rows = 1 + static_cast<int>(rng() % 23), cols = 1 + static_cast<int>(rng() % 29);
    std::vector<uint8_t> page(static_cast<size_t>(rows * cols));
    if (trial % 2 == 0) {
      // The span is limited by lo so that the sum stays within a byte: lo = 250 allows spans of 1
      // to 6 and thus levels up to 255. Without that limit the cast would wrap high levels round
      // to dark ones.
      const unsigned lo = rng() % 256, span = 1 + rng() % (256 - lo);
      for (auto& p : page) p = static_cast<uint8_t>(lo + rng() % span);
    } else {
      // The two to four levels are drawn independently and may coincide, which can leave a page of
      // one level only.
      std::vector<uint8_t> levels(2 + rng() % 3);
      for (auto& l : levels) l = static_cast<uint8_t>(rng() % 256);
      for (auto& p : page) p = levels[rng() % levels.size()];
    }
    // The comparison is for equality, so both computations must settle ties the same way. The
    // generator has a fixed seed, so a reported trial number leads back to the same page on every
    // run.
    EXPECT_EQ(ComputeThreshold(page, rows, cols), LiteralThreshold(page)) << "trial " << trial;
  }
}

// ---------------------------------------------------------------------------
// ImportBmp

class ImportTest : public ::testing::Test {
 protected:
  std::string WriteBitmap(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The string is built from an iterator range, so zero bytes in the bitmap are kept and do not
    // end it early.
    test::WriteFile(m_dir.File(name), std::string(bytes.begin(), bytes.end()));
    return m_dir.File(name);
  }
  std::string Dir() const { return m_dir.path().string(); }
  // Bitmaps and output share one directory, so a listing of it shows both the inputs and whatever
  // an import leaves behind.
  std::string TextImage() const { return m_dir.File("charx.txt"); }
  // Directory iteration has no specified order; the sorted set makes the result comparable with a
  // literal list. Names of subdirectories are included.
  std::set<std::string> Listing(const fs::path& dir) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }

  // googletest constructs a new fixture object for each test, so neither files nor the threshold
  // pass from one test to the next.
  test::TempDir m_dir;
  int m_threshold = 0;  // where the imports store their threshold
};

// A negative height is allowed here and asks for a top-down bitmap. Fields not set here keep the
// defaults of BmpFields, and callers change them afterwards.
test::BmpFields FieldsOf(int width, int height, std::vector<std::vector<uint8_t>> rows) {
  test::BmpFields s;
  s.width = width;
  s.height = height;
  s.rows = std::move(rows);
  return s;
}

// The (row, column) places of the "00" values of a text image file.
std::set<std::pair<int, int>> InkOf(const std::string& text, int& height, int& width) {
  lumiro::TextImage image;
  const TextImageResult r = ParseTextImage(text, image);
  // The check is non-fatal because googletest's ASSERT macros can be used only in functions that
  // return void.
  EXPECT_EQ(r.status, TextImageStatus::kOk) << r.message;
  height = image.height;
  width = image.width;
  std::set<std::pair<int, int>> ink;
  for (int r = 0; r < image.height; ++r) {
    for (int c = 0; c < image.width; ++c) {
      const int32_t v = image.pixels[static_cast<size_t>(r * image.width + c)];
      // The returned set holds ink places only, so a stray value such as 100 would go unnoticed by
      // the callers if it were not checked here.
      EXPECT_TRUE(v == 0 || v == 255) << v;
      if (v == 0) ink.insert({r, c});
    }
  }
  return ink;
}

TEST_F(ImportTest, EnlargesToMultiplesOf16WithWhiteAndKeepsRowOrder) {
  // 100 x 37: ink in the first and last stored rows (rows 36 and 0 of the
  // page), and a light grey pixel that stays background at T = 1.
  const std::string bmp = WriteBitmap(
      "page.bmp",
      test::BuildBmp(
          FieldsOf(100, 37,
                 test::Page(100, 37, 255,
                            {{0, 0, 0}, {0, 99, 0}, {36, 5, 0}, {18, 50, 0}, {20, 20, 200}}))));
  std::string error;
  ASSERT_EQ(ImportBmp(bmp, Dir(), &m_threshold, &error), 0) << error;
  // Counting the pixel of level 200 as ink would give five dark pixels of mean 40, worth about 5 x
  // 215 x 215 per light pixel, against 4 x 255 x 255 for the four black ones alone. The lower
  // threshold wins and that pixel becomes background.
  EXPECT_EQ(m_threshold, 1);
  const std::string text = test::ReadFile(TextImage());
  // The height comes first, then the width, each on its own line; together with their line ends
  // they take 7 characters.
  EXPECT_EQ(text.substr(0, 7), "48\n112\n");
  int h = 0, w = 0;
  const auto ink = InkOf(text, h, w);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(w, 112);
  // The ink keeps its coordinates, so the white was added at the right and the bottom. A page read
  // upside down would move the pixel at (36, 5) into row 0.
  EXPECT_EQ(ink, (std::set<std::pair<int, int>>{{0, 0}, {0, 99}, {36, 5}, {18, 50}}));
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // Each pixel takes three characters, two hex digits and a space, and each row ends in one line
  // feed: 7 + 48 x 337 = 16183.
  EXPECT_EQ(text.size(), 7 + 48 * (3 * 112 + 1));
}

TEST_F(ImportTest, RowFillNeverReachesThePage) {
  // 101 wide: 3 fill bytes of level 0 (black) after every stored row.
  test::BmpFields fields = FieldsOf(101, 16, test::Page(101, 16, 255, {{3, 100, 0}, {4, 0, 0}}));
  // Stored rows are padded to a multiple of 4 bytes, here from 101 to 104. With black fill, a
  // reader that took the padding for pixels would show ink in columns 101 to 103, and one that
  // ignored it would shift the following rows.
  fields.fill = 0;
  std::string error;
  ASSERT_EQ(ImportBmp(WriteBitmap("page.bmp", test::BuildBmp(fields)), Dir(), &m_threshold, &error), 0) << error;
  int h = 0, w = 0;
  EXPECT_EQ(InkOf(test::ReadFile(TextImage()), h, w),
            (std::set<std::pair<int, int>>{{3, 100}, {4, 0}}));
  EXPECT_EQ(h, 16);
  EXPECT_EQ(w, 112);
}

TEST_F(ImportTest, WritesTheExactTextOfA16By16Page) {
  // Levels 0, 100 and 255: T = 101, so 0 and 100 are ink.
  auto rows = test::Page(16, 16, 255, {{0, 0, 0}, {0, 15, 100}, {15, 7, 0}});
  // Row 8 mixes both ink levels, so levels 0 and 100 must come out as the same "00" in the text.
  for (int c = 0; c < 16; ++c) rows[8][static_cast<size_t>(c)] = c < 8 ? 0 : 100;
  std::string error;
  ASSERT_EQ(
      ImportBmp(WriteBitmap("page.bmp", test::BuildBmp(FieldsOf(16, 16, rows))), Dir(), &m_threshold, &error), 0)
      << error;
  EXPECT_EQ(m_threshold, 101);
  std::string expected = "16\n16\n";
  for (const auto& row : rows) {
    for (uint8_t v : row) expected += v < 101 ? "00 " : "FF ";
    expected += "\n";
  }
  EXPECT_EQ(test::ReadFile(TextImage()), expected);
}

// A side that is already a multiple of 16 must not gain another block, as rounding up by adding 16
// first would cause.
TEST_F(ImportTest, A64By64PageKeepsItsSize) {
  std::string error;
  ASSERT_EQ(ImportBmp(
                WriteBitmap("page.bmp",
                            test::BuildBmp(FieldsOf(64, 64, test::Page(64, 64, 255, {{1, 1, 0}})))),
                Dir(), &m_threshold, &error),
            0)
      << error;
  EXPECT_EQ(test::ReadFile(TextImage()).substr(0, 6), "64\n64\n");
}

TEST_F(ImportTest, OtherLayoutsOfThePageGiveTheSameFile) {
  // The page, in indices 0..3 of a 4-level grey table, then written in
  // other layouts; all must give the standard layout's file and threshold.
  const std::vector<uint8_t> levels = {0, 90, 160, 255};
  auto indices = test::Page(20, 18, 3, {{0, 0, 0}, {17, 19, 1}, {5, 5, 2}, {9, 3, 0}});
  std::vector<std::vector<uint8_t>> grey = indices;
  for (auto& row : grey) {
    for (auto& v : row) v = levels[v];
  }
  std::string error;
  ASSERT_EQ(ImportBmp(WriteBitmap("standard.bmp", test::BuildBmp(FieldsOf(20, 18, grey))), Dir(), &m_threshold,
                         &error),
            0)
      << error;
  // Text and threshold are saved now because each variant below writes to the same output file and
  // the same variable.
  const std::string standardText = test::ReadFile(TextImage());
  const int standardThreshold = m_threshold;

  std::vector<std::pair<const char*, test::BmpFields>> variants;
  test::BmpFields s = FieldsOf(20, 18, grey);
  s.infoSize = 124;
  variants.push_back({"header124", s});
  // The negative height announces rows stored from the top down. The page described is the same,
  // so the output must not be flipped.
  s = FieldsOf(20, -18, grey);
  variants.push_back({"topDown", s});
  s = FieldsOf(20, 18, indices);
  for (uint8_t v : levels) s.palette.push_back({v, v, v});
  s.coloursUsed = 4;
  variants.push_back({"shortTable", s});
  // A fresh set of fields drops the palette and colour count of the previous variant, which would
  // otherwise be carried over.
  s = FieldsOf(20, 18, indices);
  for (auto& row : s.rows) {
    // Index v becomes 3 - v and the table is filled from the last level to the first, so the grey
    // levels stay the same. Index 1, level 90, becomes index 2, and entry 2 of the new table is
    // again 90.
    for (auto& v : row) v = static_cast<uint8_t>(3 - v);  // reordered table
  }
  for (int i = 3; i >= 0; --i)
    s.palette.push_back({levels[static_cast<size_t>(i)], levels[static_cast<size_t>(i)],
                         levels[static_cast<size_t>(i)]});
  variants.push_back({"reorderedTable", s});
  for (const auto& [name, fields] : variants) {
    // The page has contrast and its lowest level is 0, so its threshold is at least 1. The reset
    // to 0 exposes an import that succeeds without storing a threshold.
    m_threshold = 0;
    ASSERT_EQ(
        ImportBmp(WriteBitmap(std::string(name) + ".bmp", test::BuildBmp(fields)), Dir(), &m_threshold, &error),
        0)
        << name << ": " << error;
    EXPECT_EQ(m_threshold, standardThreshold) << name;
    EXPECT_EQ(test::ReadFile(TextImage()), standardText) << name;
  }
}

TEST_F(ImportTest, EachImportReplacesFileAndThresholdAndLeavesNothingElse) {
  const std::string first = WriteBitmap(
      "first.bmp",
      test::BuildBmp(FieldsOf(16, 16, test::Page(16, 16, 255, {{2, 2, 0}, {3, 3, 100}}))));
  const std::string second = WriteBitmap(
      "second.bmp", test::BuildBmp(FieldsOf(32, 16, test::Page(32, 16, 200, {{1, 1, 0}}))));
  std::string error;
  ASSERT_EQ(ImportBmp(first, Dir(), &m_threshold, &error), 0) << error;
  EXPECT_EQ(m_threshold, 101);
  ASSERT_EQ(ImportBmp(second, Dir(), &m_threshold, &error), 0) << error;
  // The second threshold is lower than the first, so a result that was merely raised or kept from
  // the earlier import would fail.
  EXPECT_EQ(m_threshold, 1);
  EXPECT_EQ(test::ReadFile(TextImage()).substr(0, 6), "16\n32\n");
  // The exact listing also rules out a temporary file left beside the result.
  EXPECT_EQ(Listing(m_dir.path()), (std::set<std::string>{"charx.txt", "first.bmp", "second.bmp"}));
}

// A page without contrast is not an error: the import returns 0, stores the special threshold and
// still writes a text image, one without ink.
TEST_F(ImportTest, BlankPageSetsTheDirectoryAndGetsNoInk) {
  std::string error;
  ASSERT_EQ(ImportBmp(
                WriteBitmap("blank.bmp", test::BuildBmp(FieldsOf(16, 16, test::Page(16, 16, 255)))),
                Dir(), &m_threshold, &error),
            0)
      << error;
  EXPECT_EQ(m_threshold, kNoContrastThreshold);
  int h = 0, w = 0;
  EXPECT_TRUE(InkOf(test::ReadFile(TextImage()), h, w).empty());
}

// A good 8 x 4 bitmap, its layout changed by `change`, its bytes by `patch`.
std::vector<uint8_t> GoodBitmap(const std::function<void(test::BmpFields&)>& change = {},
                                const std::function<void(std::vector<uint8_t>&)>& patch = {}) {
  test::BmpFields s = FieldsOf(8, 4, test::Page(8, 4, 255, {{1, 1, 0}}));
  // The change is applied before the bytes are built, so the builder works from the altered
  // fields. The patch comes after, so it can make a header contradict the data that follows it. An
  // empty std::function tests false and is skipped.
  if (change) change(s);
  std::vector<uint8_t> bytes = test::BuildBmp(s);
  if (patch) patch(bytes);
  return bytes;
}

struct BadFileCase {
  const char* name;
  // A function rather than a finished byte vector, so the bitmap is built when its test runs and
  // not when the table is registered.
  std::function<std::vector<uint8_t>()> make;
  const char* problem;  // a phrase the message must hold
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
  *os << c.name;
}

// ImportTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BadFileTest : public ImportTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, IsRefusedAndChangesNothing) {
  const BadFileCase& c = GetParam();
  const std::string bmp = WriteBitmap("bad.bmp", c.make());
  // The earlier text makes an overwritten or deleted output visible, while the empty directory
  // below shows whether a refused import creates a file where there was none.
  test::WriteFile(TextImage(), "earlier text image");
  const fs::path emptyDir = m_dir.path() / "empty";
  fs::create_directory(emptyDir);
  // An arbitrary value to recognise later. It is checked after both calls, so neither of them may
  // store a threshold.
  m_threshold = 77;

  std::string error;
  EXPECT_EQ(ImportBmp(bmp, Dir(), &m_threshold, &error), -1);
  EXPECT_NE(error.find(bmp), std::string::npos) << error;
  EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  EXPECT_EQ(test::ReadFile(TextImage()), "earlier text image");
  EXPECT_EQ(Listing(m_dir.path()), (std::set<std::string>{"bad.bmp", "charx.txt", "empty"}));
  EXPECT_EQ(ImportBmp(bmp, emptyDir.string(), &m_threshold), -1);  // no message wanted
  EXPECT_TRUE(fs::is_empty(emptyDir));
  EXPECT_EQ(m_threshold, 77);
}

// Overwrites four bytes of a finished bitmap. The table uses the standard header positions: 10 for
// the pixel data offset, 14 for the information header size, 18 for the width and 22 for the
// height.
void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  test::Put(b, at, v, 4);
}

// The phrase ties a case to the check that must refuse it, so the order of the checks matters
// where a file breaks several rules. An oversized page is also truncated, yet must be reported as
// too large. The most negative height has no positive counterpart in 32 bits and is refused as
// invalid. Offset 54 is 14 + 40, directly after the headers, which leaves no room for colours.
INSTANTIATE_TEST_SUITE_P(
    Table, BadFileTest,
    ::testing::Values(
        BadFileCase{"empty", [] { return std::vector<uint8_t>{}; }, "too short to be a bitmap"},
        BadFileCase{"shortHeader",
                    [] {
                      // The signature is correct, so the length alone is the reason for the
                      // refusal.
                      return std::vector<uint8_t>{'B', 'M', 0, 0};
                    },
                    "too short"},
        BadFileCase{"noSignature", [] { return GoodBitmap({}, [](auto& b) { b[0] = 'P'; }); },
                    "not a BMP file"},
        BadFileCase{"coreHeader", [] { return GoodBitmap([](auto& s) { s.infoSize = 12; }); },
                    "information header of 12 bytes"},
        BadFileCase{"headerPastEnd",
                    [] { return GoodBitmap({}, [](auto& b) { SetU32(b, 14, 1u << 20); }); },
                    "information header does not fit"},
        BadFileCase{"bitCount24", [] { return GoodBitmap([](auto& s) { s.bits = 24; }); },
                    "bit count 24; only 8-bit"},
        BadFileCase{"bitCount1", [] { return GoodBitmap([](auto& s) { s.bits = 1; }); },
                    "bit count 1;"},
        BadFileCase{"rle8", [] { return GoodBitmap([](auto& s) { s.compression = 1; }); },
                    "compressed (RLE8)"},
        BadFileCase{"widthZero", [] { return GoodBitmap({}, [](auto& b) { SetU32(b, 18, 0); }); },
                    "invalid width 0"},
        BadFileCase{"widthNegative",
                    [] {
                      // The cast stores the 32-bit two's complement pattern of -8, which a reader
                      // of signed widths sees as -8 again.
                      return GoodBitmap({},
                                        [](auto& b) { SetU32(b, 18, static_cast<uint32_t>(-8)); });
                    },
                    "invalid width -8"},
        BadFileCase{"heightZero", [] { return GoodBitmap({}, [](auto& b) { SetU32(b, 22, 0); }); },
                    "invalid height 0"},
        BadFileCase{"heightMostNegative",
                    [] { return GoodBitmap({}, [](auto& b) { SetU32(b, 22, 0x80000000u); }); },
                    "invalid height -2147483648"},
        BadFileCase{"absurdSize",
                    [] {
                      // The product is 2 to the power 40, which does not fit in 32 bits; a size
                      // computed there would wrap to 0 and pass the limit.
                      return GoodBitmap({}, [](auto& b) {
                        SetU32(b, 18, 1u << 20);
                        SetU32(b, 22, 1u << 20);
                      });
                    },
                    "too large: 1048576 x 1048576 pixels"},
        // Within the pixel limit but far more rows than the file holds: no
        // allocation, a clear refusal.
        BadFileCase{"heightBeyondFile",
                    [] { return GoodBitmap({}, [](auto& b) { SetU32(b, 22, 1u << 22); }); },
                    "truncated: 8 x 4194304 pixels need"},
        // Within the limit as it stands, beyond it once enlarged to
        // multiples of 16: refused from the header alone.
        BadFileCase{"tooLargeOnceEnlarged",
                    [] {
                      // 8191 x 8193 is 67108863, one below the limit of 67108864, while 8192 x
                      // 8208 is 67239936 and exceeds it. Checking only the stored size would let
                      // this page through.
                      return GoodBitmap({}, [](auto& b) {
                        SetU32(b, 18, 8191);
                        SetU32(b, 22, 8193);
                      });
                    },
                    "too large: 8191 x 8193 pixels once enlarged to 8192 x 8208 (at most "
                    "67108864)"},
        BadFileCase{"lastRowCut",
                    [] { return GoodBitmap({}, [](auto& b) { b.erase(b.end() - 5, b.end()); }); },
                    "truncated"},
        BadFileCase{"offsetInsideHeaders",
                    [] { return GoodBitmap({}, [](auto& b) { SetU32(b, 10, 30); }); },
                    "pixel data offset 30 lies inside the headers"},
        BadFileCase{"offsetPastEnd",
                    [] { return GoodBitmap({}, [](auto& b) { SetU32(b, 10, 100000); }); },
                    "pixel data offset 100000 lies beyond the end of the file"},
        BadFileCase{"noColourTable",
                    [] { return GoodBitmap({}, [](auto& b) { SetU32(b, 10, 54); }); },
                    "no colour table"},
        BadFileCase{"tooManyColours",
                    [] { return GoodBitmap([](auto& s) { s.coloursUsed = 300; }); },
                    "declares 300 colours"},
        BadFileCase{"indexBeyondTable",
                    [] {
                      return GoodBitmap([](auto& s) {
                        s.palette = {{0, 0, 0}, {255, 255, 255}};
                        s.coloursUsed = 2;
                        // The rows are replaced together with the table because the default page
                        // uses index 255, which would itself lie beyond two entries. Only the
                        // pixel at (2, 2) is out of range, and the message must name its index.
                        s.rows = test::Page(8, 4, 1, {{2, 2, 5}});
                      });
                    },
                    "pixel index 5 beyond its colour table of 2 entries"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImportTest, UnreadableBitmapOrUnwritableDirectoryChangesNothing) {
  const std::string good = WriteBitmap("good.bmp", GoodBitmap());
  test::WriteFile(TextImage(), "earlier text image");
  m_threshold = 77;
  // The first two cases fail on the bitmap, the last two on the output directory. The latter use a
  // good bitmap, so a threshold can already have been computed when they fail and still must not
  // be stored.
  struct Case {
    std::string bitmap, directory, phrase;
  } cases[] = {
      {m_dir.File("missing.bmp"), Dir(), "missing.bmp: cannot open"},
      {Dir(), Dir(), "not a regular file"},
      {good, m_dir.File("no-such-dir"), "no-such-dir/charx.txt: cannot write"},
      {good, "", "no directory given"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ImportBmp(c.bitmap, c.directory, &m_threshold, &error), -1) << c.phrase;
    EXPECT_NE(error.find(c.phrase), std::string::npos) << error;
  }
  EXPECT_EQ(test::ReadFile(TextImage()), "earlier text image");
  EXPECT_EQ(Listing(m_dir.path()), (std::set<std::string>{"charx.txt", "good.bmp"}));
  EXPECT_EQ(m_threshold, 77);
}

// The page `lumiro recognize` reads in memory is the page of the text image
// file the import writes, level for level, with the same threshold.
TEST_F(ImportTest, PageInMemoryEqualsTheTextImageFile) {
  const std::string bmp = WriteBitmap(
      "page.bmp", test::BuildBmp(FieldsOf(37, 21, test::Page(37, 21, 230,
                                                            {{0, 0, 0}, {3, 7, 40}, {20, 36, 120},
                                                             {9, 9, 180}, {12, 30, 90}}))));
  std::string error;
  ASSERT_EQ(ImportBmp(bmp, Dir(), &m_threshold, &error), 0) << error;
  lumiro::TextImage file;
  ASSERT_EQ(ReadTextImage(TextImage(), file).status, TextImageStatus::kOk);

  ImportedPage page;
  ASSERT_EQ(LoadPage(bmp, page, error), 0) << error;
  EXPECT_EQ(page.threshold, m_threshold);
  // LoadPage supplies grey levels and the threshold; this call turns the levels into 0 and 255 in
  // place. Without it the comparison would set levels such as 230 against the 255 in the file.
  BinarisePage(page);
  ASSERT_EQ(page.height, file.height);
  ASSERT_EQ(page.width, file.width);
  // The page holds bytes and the file 32-bit values, so the bytes are widened to make the vectors
  // comparable.
  EXPECT_EQ(std::vector<int32_t>(page.grey.begin(), page.grey.end()), file.pixels);

  // A file that cannot be read is named in the error and leaves the page.
  ImportedPage untouched;
  untouched.threshold = 5;
  EXPECT_EQ(LoadPage(m_dir.File("missing.bmp"), untouched, error), -1);
  EXPECT_NE(error.find("missing.bmp"), std::string::npos) << error;
  EXPECT_EQ(untouched.threshold, 5);
}

// Binarising: a level below the threshold is ink (0), any other background
// (255), for every level and thresholds at and beyond both ends.
TEST(BinarisePageTest, InkBelowTheThreshold) {
  for (const int threshold : {-7, 0, 1, 2, 128, 254, 255, 256, 1000}) {
    ImportedPage page;
    page.height = 1;
    // The levels 0 to 255 are repeated three times in one row, so each level is tried at three
    // positions and index modulo 256 gives it back.
    page.width = 256 * 3;
    for (int k = 0; k < 3; ++k) {
      for (int v = 0; v < 256; ++v) page.grey.push_back(static_cast<uint8_t>(v));
    }
    page.threshold = threshold;
    BinarisePage(page);
    for (size_t i = 0; i < page.grey.size(); ++i) {
      // Thresholds -7 and 0 leave no ink, 256 and 1000 make everything ink. The threshold must not
      // be narrowed to a byte: 1000 would become 232 and turn the levels from 232 up into
      // background.
      ASSERT_EQ(page.grey[i], static_cast<int>(i % 256) < threshold ? 0 : 255)
          << "level " << i % 256 << ", threshold " << threshold;
    }
  }
}

// An import computes a threshold far from 0, but separation keeps its own:
// only level 0 is ink, so a grey page separates the same after imports.
TEST_F(ImportTest, ImportsLeaveTheSeparationThresholdAlone) {
  std::string error;
  const std::string bmp = WriteBitmap(
      "page.bmp",
      test::BuildBmp(FieldsOf(16, 16, test::Page(16, 16, 255, {{2, 2, 0}, {3, 3, 100}}))));
  ASSERT_EQ(ImportBmp(bmp, Dir(), &m_threshold, &error), 0) << error;
  // The rest of the test relies on this value: the level 100 used below is ink at 101 but not at
  // the separation threshold.
  ASSERT_EQ(m_threshold, 101);
  // Level 0 at column 0, level 100 (ink at the import's threshold) at 4.
  const std::vector<int32_t> pixels = {0, 255, 255, 255, 100, 255, 255, 255, 0};
  CPageImage page(pixels, 1, 9);
  // Only columns 0 and 8 hold level 0. If separation took over the import's threshold, column 4
  // would count as a third character and box 2 would start there.
  EXPECT_EQ(page.SeparateCharacters(), 2);
  EXPECT_EQ(page.Box(2).left, 8);
  EXPECT_EQ(kSeparationThreshold, 0);
}

TEST(PreparePageTest, BuildsThePageInMemoryAndLeavesOutputAloneOnFailure) {
  ImportedPage page;
  std::string error;
  ASSERT_EQ(PreparePage(GoodBitmap(), page, error), 0) << error;
  EXPECT_EQ(page.height, 16);
  EXPECT_EQ(page.width, 16);
  EXPECT_EQ(page.threshold, 1);
  ASSERT_EQ(page.grey.size(), 256u);
  // The 8 x 4 bitmap has become 16 x 16, so rows are 16 apart; the ink pixel at (1, 1) is
  // therefore at index 17.
  EXPECT_EQ(page.grey[1 * 16 + 1], 0);
  // The last cell lies outside the original 8 x 4 area and shows the white that was added.
  EXPECT_EQ(page.grey[15 * 16 + 15], 255);

  const ImportedPage before = page;
  // The output already holds a valid page, so a failure that cleared it or filled it in part would
  // show in the comparisons with the copy.
  EXPECT_EQ(PreparePage(GoodBitmap([](auto& s) { s.bits = 4; }), page, error), -1);
  // The message is compared whole: this function receives bytes, not a path, so no file name
  // appears in it.
  EXPECT_EQ(error, "bit count 4; only 8-bit bitmaps can be imported");
  EXPECT_EQ(page.grey, before.grey);
  EXPECT_EQ(page.threshold, before.threshold);
}

}  // namespace
}  // namespace lumiro
