// Tests of classification, the size and confidence rules, the context rules
// and the writing pass with its space and line-break marks.
#include "engine/core/ranking.h"
#include "engine/exact/fixed_rules.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/exact/writing_pass.h"
#include "io/result_file.h"
#include "image/separation.h"
#include "platform/platform.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

// Class k stands for the character '0' + k, so '0' is entry 0 and 'z' entry 74. A character below
// '0' would index outside the array. Classes not named in `set` get `rest`.
std::array<double, kClassCount> Outputs(std::initializer_list<std::pair<char, double>> set,
                                        double rest = 0.0) {
  std::array<double, kClassCount> out;
  out.fill(rest);
  for (const auto& [c, v] : set) out[static_cast<size_t>(c - '0')] = v;
  return out;
}

TEST(ClassifyTest, WinnerTiesAndNothingPositive) {
  // The diagnostic stream is state that outlives the test, so stdout is put back at the end. The
  // checks in between are EXPECTs, which carry on after a failure and so still reach that line.
  SetDiagnosticStream(nullptr);
  Classification c = Classify(Outputs({{'A', 0.7}, {'B', 0.7}, {'z', 0.2}}));
  EXPECT_EQ(c.character, 'A');  // the lowest class wins a tie
  EXPECT_DOUBLE_EQ(c.confidence, 0.7);
  c = Classify(Outputs({}, 0.0));
  EXPECT_EQ(c.character, '0');
  EXPECT_EQ(c.confidence, 0.0);
  // With every output negative the confidence is 0.0, not the -0.5 of the largest output, and the
  // class falls back to '0' as it does for all zeros.
  c = Classify(Outputs({}, -0.5));
  EXPECT_EQ(c.character, '0');
  EXPECT_EQ(c.confidence, 0.0);
  // Any positive output is enough to win, even 1e-9.
  c = Classify(Outputs({{'z', 1e-9}}, -1.0));
  EXPECT_EQ(c.character, 'z');
  SetDiagnosticStream(stdout);
}

TEST(ClassifyTest, WritesEveryOutputAsDiagnostic) {
  std::FILE* f = std::tmpfile();
  SetDiagnosticStream(f);
  auto outputs = Outputs({{'0', 0.12345}}, 0.5);
  outputs[74] = -0.25;
  Classify(outputs);
  // The stream is switched back before `f` is closed, so later diagnostics don't go to a closed
  // file.
  SetDiagnosticStream(stdout);
  // Going from writing to reading on one stream needs a reposition in between; rewind does that
  // and flushes what is pending.
  std::rewind(f);
  // The buffer only has to be larger than the expected text, which is 74 entries of six characters
  // and one of seven for the minus sign, 451 bytes. The resize then cuts it to what was read.
  std::string text(2000, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  std::string expected = "0.123 ";
  for (int j = 1; j < 74; ++j) expected += "0.500 ";
  expected += "-0.250 ";
  EXPECT_EQ(text, expected);
}

struct SizeRuleRow {
  char in;
  double confidence;
  int height, width;
  char out;
};

class SizeRulesTest : public ::testing::TestWithParam<SizeRuleRow> {};

TEST_P(SizeRulesTest, Applies) {
  const SizeRuleRow& r = GetParam();
  EXPECT_EQ(ApplySizeRules(r.in, r.confidence, r.height, r.width), r.out)
      << r.in << " conf " << r.confidence << " " << r.height << "x" << r.width;
}

// Many rows sit on either side of a limit: at confidence 0.064 a width of 16 gives 'f' and 17
// keeps 'a', while 0.065 keeps 'a' even at 14 wide. The rows at 0.9 show that height rules ignore
// a good confidence: heights 10 and 13 give a comma, 14 doesn't. The last row meets both a
// confidence rule and a height rule, and the comma wins over 'L'.
INSTANTIATE_TEST_SUITE_P(
    Rows, SizeRulesTest,
    ::testing::Values(SizeRuleRow{'k', 0.04, 30, 20, 'k'},        // exactly 0.04 stays
                      SizeRuleRow{'k', 0.0399999, 30, 20, 'L'},
                      SizeRuleRow{'?', 0.019, 30, 20, 'T'}, SizeRuleRow{'?', 0.02, 30, 20, '?'},
                      SizeRuleRow{'N', 0.019, 30, 20, 'F'}, SizeRuleRow{'N', 0.5, 30, 20, 'N'},
                      SizeRuleRow{'0', 0.0, 30, 12, 'f'},  // nothing positive, 12 wide
                      SizeRuleRow{'a', 0.064, 30, 16, 'f'}, SizeRuleRow{'a', 0.064, 30, 17, 'a'},
                      SizeRuleRow{'a', 0.065, 30, 14, 'a'}, SizeRuleRow{'a', 0.9, 6, 6, '.'},
                      SizeRuleRow{'a', 0.9, 6, 20, '-'}, SizeRuleRow{'a', 0.9, 1, 7, '-'},
                      SizeRuleRow{'a', 0.9, 7, 5, 'a'},  // height 7 matches no size rule
                      SizeRuleRow{'a', 0.9, 10, 40, ','}, SizeRuleRow{'a', 0.9, 13, 3, ','},
                      SizeRuleRow{'a', 0.9, 14, 3, 'a'}, SizeRuleRow{'p', 0.049, 30, 20, 'U'},
                      SizeRuleRow{'p', 0.049, 30, 12, 'f'},  // rule 4 first: stays f
                      SizeRuleRow{'k', 0.01, 10, 3, ','}));

// The marks of a page of `count` components with spaces and line breaks
// after the given component numbers.
Separation Marks(int count, const std::vector<int>& spaces = {},
                 const std::vector<int>& breaks = {}) {
  // The vectors grow to the highest mark if it exceeds `count`, so that every k - 1 below is a
  // valid index. Marks count from 1; a 0 would wrap round to a huge index.
  int size = count;
  for (int k : spaces) size = std::max(size, k);
  for (int k : breaks) size = std::max(size, k);
  Separation s;
  s.boxes.resize(static_cast<size_t>(size));
  s.spaceAfter.assign(static_cast<size_t>(size), 0);
  s.lineBreakAfter.assign(static_cast<size_t>(size), 0);
  for (int k : spaces) s.spaceAfter[static_cast<size_t>(k - 1)] = 1;
  for (int k : breaks) s.lineBreakAfter[static_cast<size_t>(k - 1)] = 1;
  return s;
}

// A writing pass over `chars` with the given marks (component numbers).
std::string Write(const std::string& chars, std::vector<int> spaces, std::vector<int> breaks) {
  const int count = static_cast<int>(chars.size());
  // Slot 0 is a blank, so component k sits at slots[k] and the first character has a space as its
  // predecessor. One more slot, a NUL, follows the last character.
  std::string slots = " " + chars + std::string(1, '\0');
  test::TempDir dir;
  std::string error;
  EXPECT_EQ(WriteRecognitionText(slots, count, Marks(count, spaces, breaks),
                                 ResultTarget{dir.File("r.txt")}, error),
            0)
      << error;
  return test::ReadFile(dir.File("r.txt"));
}

// `name` becomes part of the test's name, so it must be unique among the rows and made of letters
// and digits only.
struct PassRow {
  const char* name;
  std::string chars;
  std::vector<int> spaces, breaks;
  std::string text;  // without the closing three line breaks
};

class WritingPassTest : public ::testing::TestWithParam<PassRow> {};

TEST_P(WritingPassTest, Writes) {
  const PassRow& r = GetParam();
  EXPECT_EQ(Write(r.chars, r.spaces, r.breaks), r.text + "\n\n\n");
}

// Rules see characters as already rewritten: in "aBD" the B turns small after a, and D then
// follows a small b. With a space after a, B stays and so does D. When two stops merge into a
// colon, the second one's marks count and the first one's are dropped. After a dotted i, a space
// after the dot alone is lost, but one after both parts is written once.
INSTANTIATE_TEST_SUITE_P(
    Rows, WritingPassTest,
    ::testing::Values(
        PassRow{"emptyPage", "", {}, {}, ""},
        PassRow{"spaceThenBreak", "xy", {1}, {2}, "x y\n"},
        PassRow{"spaceBeforeBreak", "xy", {2}, {2}, "xy \n"},
        PassRow{"caseRuleChains", "aBD", {}, {}, "abd"},
        PassRow{"caseRuleStopsAtSpace", "aBD", {1}, {}, "a BD"},
        PassRow{"zeroRule", "g0od", {}, {}, "good"},
        PassRow{"zeroAfterSpace", "a0", {1}, {}, "a 0"},
        PassRow{"llDot", "ll.", {}, {}, "li"},
        PassRow{"iDot", "i.", {}, {}, "i"},
        PassRow{"capitalIAfterSmall", "aI.", {}, {}, "ai"},
        PassRow{"jDot", "J.", {}, {}, "j"},
        PassRow{"colon", "..", {}, {}, ":"},
        PassRow{"threeStops", "...", {}, {}, ":."},
        PassRow{"equals", "--", {}, {}, "="},
        PassRow{"quote", ",,", {}, {}, "\""},
        PassRow{"dottedSpaceOnlySecond", "i.", {2}, {}, "i"},
        PassRow{"dottedSpaceBoth", "i.", {1, 2}, {}, "i "},
        PassRow{"doubledSecondMarks", "..", {2}, {2}, ": \n"},
        PassRow{"doubledFirstMarksLost", "..x", {1}, {1}, ":x"},
        PassRow{"lastNeverMerges", "a.", {}, {}, "a."},
        PassRow{"firstCharacterPrevIsSpace", "A0", {}, {}, "A0"},
        PassRow{"noCaseRuleAfterMerge", "..A", {}, {}, ":A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WritingPassTest, TwoRunsAppendAndFailureLeavesFileAsItWas) {
  test::TempDir dir;
  const std::string path = dir.File("r.txt");
  std::string error;
  std::string slots = std::string(" ab") + '\0';
  ASSERT_EQ(WriteRecognitionText(slots, 2, Marks(2), ResultTarget{path}, error), 0);
  // The slots are built afresh so that the second run starts from the same characters, whatever
  // the first did to them.
  slots = std::string(" ab") + '\0';
  ASSERT_EQ(WriteRecognitionText(slots, 2, Marks(2), ResultTarget{path}, error), 0);
  EXPECT_EQ(test::ReadFile(path), "ab\n\n\nab\n\n\n");

  // A target that cannot be opened is reported, naming it.
  const std::string bad = dir.File("no/such/dir/r.txt");
  EXPECT_EQ(WriteRecognitionText(slots, 2, Marks(2), ResultTarget{bad}, error), -1);
  EXPECT_NE(error.find(bad), std::string::npos);
}

// Writes to regular files fail once a file would grow past `bytes` (EFBIG
// rather than the SIGXFSZ signal) while the object lives.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored before the limit drops, since its default action would end the process at
  // the first oversized write. Both settings are process-wide and bind every other regular file
  // written meanwhile.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  // A copy would restore the limit and the handler a second time, possibly while another object
  // still needs them.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = SIG_DFL;
};

// A pass that fails after some characters went out (the disk full, say)
// cuts an earlier file back to its bytes and removes a file it created.
TEST(WritingPassTest, FailureMidwayLeavesNoTrace) {
  test::TempDir dir;
  const std::string earlier = dir.File("earlier.txt");
  const std::string fresh = dir.File("fresh.txt");
  test::WriteFile(earlier, "0123456789");
  const std::string chars = "abcdefghijklmnopqrst";
  std::string errorEarlier, errorFresh;
  int statusEarlier = 0, statusFresh = 0;
  {
    // Each pass has 23 bytes to write, 20 characters and three line breaks. The earlier file
    // already holds 10, so 4 more fit; the fresh one takes 14. Both therefore fail partway. The
    // block ends before the checks, so the test's own output isn't held to the limit.
    const FileSizeLimit limit(14);
    std::string slots = " " + chars + '\0';
    statusEarlier = WriteRecognitionText(slots, 20, Marks(20), ResultTarget{earlier}, errorEarlier);
    slots = " " + chars + '\0';
    statusFresh = WriteRecognitionText(slots, 20, Marks(20), ResultTarget{fresh}, errorFresh);
  }
  EXPECT_EQ(statusEarlier, -1);
  EXPECT_NE(errorEarlier.find(earlier), std::string::npos) << errorEarlier;
  EXPECT_EQ(test::ReadFile(earlier), "0123456789");
  EXPECT_EQ(statusFresh, -1);
  EXPECT_NE(errorFresh.find(fresh), std::string::npos) << errorFresh;
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST(WritingPassTest, StreamTarget) {
  std::FILE* f = std::tmpfile();
  std::string slots = std::string(" ab") + '\0';
  std::string error;
  // With an empty path the text goes to the given stream, which stays open: the test rewinds,
  // reads and closes it itself.
  ASSERT_EQ(WriteRecognitionText(slots, 2, Marks(2, {1}), ResultTarget{"", f}, error), 0);
  std::rewind(f);
  // The zeroed buffer is longer than the six bytes expected, so what is read ends in a NUL for the
  // string comparison.
  char buf[16] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 6u);
  EXPECT_STREQ(buf, "a b\n\n\n");
  std::fclose(f);
}

}  // namespace
}  // namespace lumiro
