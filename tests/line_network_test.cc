// Tests of the line network: the C++ forward pass against the training
// framework's outputs on the same input (tests/data/lines, written by
// tools/lines/train_lines.py fixture), the same bits from every kernel
// level the CPU offers, its classes against the engine's
// adaptive classes, and the files the loader refuses without touching the
// network it had.
#include "nn/line_network.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/adaptive/adaptive_classes.h"
#include "nn/dense_kernels.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

// Checks one small fixture network from several sides. The tests load it from disk, feed it a
// greyscale image stored row by row, and look at the scores, the class list or the frame count
// that comes back. The refusal test instead splits the fixture into header and values, edits one
// of them and hands the bytes to the parser. Each test builds its own network, but the kernel
// level is a setting outside the network, so the test that changes it must put it back.
const std::string kDir = LUMIRO_TEST_DATA_DIR "/lines/";

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The fixture's PGM input: width and levels.
std::vector<uint8_t> ReadPgm(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> width >> height >> maxval;
  // Formatted extraction stops before the single whitespace byte that ends the header. Without
  // skipping it, the pixels would start one byte late.
  in.get();
  std::vector<uint8_t> grey(static_cast<size_t>(width) * static_cast<size_t>(height));
  in.read(reinterpret_cast<char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
  // A short pixel block also fails here, because an incomplete read puts the stream in a failed
  // state. This is EXPECT since ASSERT cannot be used in a function that returns a value, so the
  // caller gets the buffer even after a failure.
  EXPECT_TRUE(in && magic == "P5" && maxval == 255) << path;
  return grey;
}

TEST(LineNetworkTest, ForwardPassGivesTheTrainingFrameworksScores) {
  CLineNetwork net;
  std::string error;
  ASSERT_TRUE(net.Load(kDir + "tiny.lnn", error)) << error;
  int width = 0, height = 0;
  const std::vector<uint8_t> grey = ReadPgm(kDir + "tiny_input.pgm", width, height);
  ASSERT_EQ(height, net.Height());
  const LineScores scores = net.Run(grey, width);
  std::ifstream expected(kDir + "tiny_expected.txt");
  int frames = 0, outputs = 0;
  expected >> frames >> outputs;
  // Both dimensions must agree before the loops below index the scores by the expected file's
  // counts.
  ASSERT_EQ(scores.frames, frames);
  ASSERT_EQ(scores.outputs, outputs);
  ASSERT_EQ(frames, width / net.ColumnsPerFrame());  // the odd column dropped
  double worst = 0.0, largest = 0.0;
  for (int t = 0; t < frames; ++t) {
    for (int k = 0; k < outputs; ++k) {
      double want = 0.0;
      // Values are read frame by frame, with all outputs of a frame together, so the loop order
      // must match the file. A file that ends early stops the test here.
      ASSERT_TRUE(expected >> want);
      worst = std::max(worst, std::abs(scores.Frame(t)[k] - want));
      largest = std::max(largest, std::abs(want));
    }
  }
  EXPECT_LT(worst, 1e-4);
  EXPECT_GT(largest, 0.5);  // scores that tell the layers' work apart
}

TEST(LineNetworkTest, EveryKernelLevelGivesTheSameBits) {
  CLineNetwork net;
  std::string error;
  ASSERT_TRUE(net.Load(kDir + "tiny.lnn", error)) << error;
  int width = 0, height = 0;
  const std::vector<uint8_t> tile = ReadPgm(kDir + "tiny_input.pgm", width, height);
  // The input nine times side by side: rows long enough for whole vectors
  // and a remainder.
  const int wide = 9 * width;
  std::vector<uint8_t> grey(static_cast<size_t>(wide) * static_cast<size_t>(height));
  // The modulo repeats the tile along each row: column width + 2 takes the tile's column 2.
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < wide; ++c)
      grey[static_cast<size_t>(r * wide + c)] = tile[static_cast<size_t>(r * width + c % width)];
  const KernelLevel was = CurrentKernelLevel();
  SetKernelLevel(KernelLevel::kBaseline);
  const LineScores baseline = net.Run(grey, wide);
  SetKernelLevel(KernelLevel::kAvx2);  // the baseline again where the CPU lacks AVX2
  const LineScores best = net.Run(grey, wide);
  // Restored before the assertions, because a failing ASSERT returns at once and would leave the
  // changed level to later tests.
  SetKernelLevel(was);
  // With no frames the comparison below would pass without comparing anything.
  ASSERT_GT(baseline.frames, 0);
  ASSERT_EQ(best.scores.size(), baseline.scores.size());
  // Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 count as different
  // here.
  for (size_t i = 0; i < best.scores.size(); ++i)
    ASSERT_EQ(std::bit_cast<uint32_t>(best.scores[i]), std::bit_cast<uint32_t>(baseline.scores[i])) << i;
}

TEST(LineNetworkTest, ClassesAreTheBlankTheSpaceAndTheAdaptiveClasses) {
  CLineNetwork net;
  std::string error;
  ASSERT_TRUE(net.Load(kDir + "tiny.lnn", error)) << error;
  const std::vector<std::string>& classes = net.Classes();
  ASSERT_EQ(static_cast<int>(classes.size()), AdaptiveClassCount() + 2);
  EXPECT_EQ(classes[0], "");
  EXPECT_EQ(classes[1], " ");
  // Adaptive class j sits at index j + 2, after the blank and the space, so class 0 is at index 2.
  for (int j = 0; j < AdaptiveClassCount(); ++j)
    EXPECT_EQ(classes[static_cast<size_t>(j) + 2], AdaptiveClassText(j)) << j;
  EXPECT_DOUBLE_EQ(net.XHeight(), 12.0);
  EXPECT_DOUBLE_EQ(net.BaselineRow(), 25.0);
  ASSERT_FALSE(net.Info().empty());
  EXPECT_EQ(net.Info().front().first, "arch");
}

TEST(LineNetworkTest, ImagesItCannotReadGiveNoFrames) {
  CLineNetwork net;
  std::string error;
  ASSERT_TRUE(net.Load(kDir + "tiny.lnn", error)) << error;
  const std::vector<uint8_t> narrow(static_cast<size_t>(net.Height()), 255);
  EXPECT_EQ(net.Run(narrow, 1).frames, 0);  // pooled away
  // One row too few for the stated width: at height 36 this is 35 * 8 = 280 bytes where 288 are
  // needed.
  const std::vector<uint8_t> shorter(static_cast<size_t>(net.Height() - 1) * 8, 255);
  EXPECT_EQ(net.Run(shorter, 8).frames, 0);
}

// The fixture's header and values, to be corrupted.
struct Parts {
  std::string header, values;
};
// The leading newline in the search ties the match to the start of a line. The header keeps the
// whole values line with its newline, so header + values gives the file back unchanged.
Parts Split(const std::string& file) {
  const size_t at = file.find("\nvalues ");
  const size_t end = file.find('\n', at + 1);
  return {file.substr(0, end + 1), file.substr(end + 1)};
}
// Changes the first occurrence only. A pattern that is not found fails the test, since the case
// would otherwise hand over an uncorrupted file.
std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(LineNetworkTest, RefusesFilesThatFailACheckAndKeepsTheNetworkItHad) {
  const std::string good = test::ReadFile(kDir + "tiny.lnn");
  const Parts p = Split(good);
  const std::string pad4(4, '\0');
  // Class lines hold text as hex bytes: 20 is the space, 21 is "!" and 41 is "A". "values 1" puts
  // a digit in front of the count, so 8 would become 18. The order matters, because the case at
  // index 3 is used again after the loop.
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"another format", "336 205 75\n0.1 0.2\n"},
      {"version 2", Replaced(p.header, "lumiro-line-network 1", "lumiro-line-network 2") + p.values},
      {"values cut short", p.header + p.values.substr(0, p.values.size() - 4)},
      {"a value more", p.header + p.values + pad4},
      {"count off by one", Replaced(p.header, "values ", "values 1") + p.values},
      {"conv input not the channels", Replaced(p.header, "layer conv 3 4", "layer conv 2 4") + p.values},
      {"even kernel", Replaced(p.header, "layer conv 1 3 3 3", "layer conv 1 3 4 3") + p.values},
      {"bilstm input not the features", Replaced(p.header, "layer bilstm 24", "layer bilstm 25") + p.values},
      {"pooled to no rows", Replaced(p.header, "layer maxpool 3 1", "layer maxpool 16 1") + p.values},
      {"frames of 272 columns", Replaced(p.header, "layer maxpool 3 1", "layer maxpool 3 136") + p.values},
      {"last layer not every class", Replaced(p.header, "layer linear 10 120", "layer linear 10 119") + p.values},
      {"unknown layer", Replaced(p.header, "layer relu", "layer gelu") + p.values},
      {"class not hex", Replaced(p.header, "class 20\n", "class zz\n") + p.values},
      {"class repeated", Replaced(p.header, "class 21\n", "class 20\n") + p.values},
      {"first class not blank", Replaced(p.header, "class blank", "class 41") + p.values},
      {"height out of range", Replaced(p.header, "height 36", "height 9999999999999") + p.values},
      {"x-height not a number", Replaced(p.header, "x-height 12.0", "x-height nan") + p.values},
      {"a field missing", Replaced(p.header, "margin 0.5\n", "") + p.values},
      {"no values line", Replaced(p.header, "\nvalues ", "\nvalue ")},
      {"huge count", Replaced(p.header, "values ", "values 99999999999") + p.values},
  };
  CLineNetwork net;
  std::string error;
  ASSERT_TRUE(net.Load(kDir + "tiny.lnn", error)) << error;
  const size_t layers = net.Layers().size();
  for (const auto& c : cases) {
    // Cleared so that a message left by an earlier case cannot satisfy the check below.
    error.clear();
    // The same loaded network takes every bad file, so a parse that replaced its layers or classes
    // before failing would show in the counts below.
    EXPECT_FALSE(net.Parse(Bytes(c.file), error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(net.Layers().size(), layers) << c.what;
    EXPECT_EQ(net.Classes().size(), 120u) << c.what;
  }
  CLineNetwork fresh;
  // Index 3 is "values cut short": the header is intact and the last four bytes are gone, so a
  // failure this late must still leave a new network unloaded.
  EXPECT_FALSE(fresh.Parse(Bytes(cases[3].file), error));
  EXPECT_FALSE(fresh.Loaded());
}

TEST(LineNetworkTest, FileErrorsNameTheFile) {
  CLineNetwork net;
  std::string error;
  const std::string missing = testing::TempDir() + "/no-such-network.lnn";
  EXPECT_FALSE(net.Load(missing, error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  const std::string bad = testing::TempDir() + "/bad-network.lnn";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded. The first line is right, so the refusal comes from the contents
  // after it.
  std::ofstream(bad) << "lumiro-line-network 1\nheight 3\n";
  EXPECT_FALSE(net.Load(bad, error));
  EXPECT_NE(error.find(bad), std::string::npos) << error;
}

}  // namespace
}  // namespace lumiro
