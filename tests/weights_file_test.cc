// Tests of the weights file: the exact text SaveWeights writes, the number
// conversions against printf and strtod, the layouts LoadWeights accepts and
// the files it refuses without touching the network.
#include "nn/weights_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "nn/neural_net.h"
#include "tests/recording_platform.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

// Takes the C library as the judge of the number conversions: Printf and strtod give the expected
// text and value, and SameBits compares doubles so that the sign of a zero counts. The tests of
// whole files share a fixture with a temporary directory and a recording platform. They write a
// file, by SaveWeights or by hand, load it into a network and look at single weights and biases.
// The tests of refused files put a marker value into the network first, or rely on its zeros, to
// see that a failed load left it alone.
std::string Printf(double v) {
  // The longest output is that of a finite double near 1.8e308: a sign, 309 digits, the point, six
  // decimals and the final null make 318 characters.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

std::string Formatted(double v) {
  std::string s;
  AppendFixed6(s, v);
  return s;
}

// Unlike ==, this tells 0.0 from -0.0 and finds a NaN equal to a copy of itself.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(WeightsFormatTest, MatchesPrintfFixed) {
  const double inf = std::numeric_limits<double>::infinity();
  // Small values test the sign as well as the digits: -4e-7 rounds to nothing at six decimals, yet
  // printf still writes -0.000000. At the other end -1e300 needs 301 digits before the point.
  std::vector<double> values = {0.0,     -0.0,     0.1,          -2.5,         0.12345678,
                                4e-7,    -4e-7,    -1e-7,        5e-7,         1e-300,
                                -1e-300, 4.9e-324, 1e22,         -1e300,       123456789.9999995,
                                inf,     -inf,     std::nan(""), -std::nan("")};
  // Exact ties at the sixth decimal, which printf rounds to even.
  for (int k = -300; k <= 300; ++k) values.push_back(k / 128.0);
  // Steps of 2^-20 above 3 are exact in a double but have up to 20 decimals, so the digits after
  // the sixth decide the rounding: k = 1 is 3.00000095367431640625 and prints as 3.000001.
  for (int k = 1; k < 4000; k += 7) values.push_back(k / 1048576.0 + 3.0);
  std::mt19937_64 rng(3);
  for (int n = 0; n < 20000; ++n) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Random bits are mostly huge or tiny numbers and can also be NaN or infinite. Even turns
    // therefore take a value scaled by 2^-40 to 2^18 instead, where the six decimals matter more
    // often.
    if (n % 2 == 0) v = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), n % 60 - 40);
    values.push_back(v);
  }
  for (double v : values) ASSERT_EQ(Formatted(v), Printf(v)) << std::hexfloat << v;
}

TEST(WeightsFormatTest, ParsesLikeStrtod) {
  // Words without a number, such as abc or a lone sign, give strtod's 0.0, and an exponent without
  // digits is not part of the number, so 1e+ reads as 1. 9007199254740993 is 2^53 + 1, halfway
  // between two doubles, and goes to the even one, 9007199254740992.
  const char* words[] = {"0.5",
                         "-0.250000",
                         "1.5abc",
                         "abc",
                         "-",
                         ".",
                         "-.",
                         ".5",
                         "-.5e1",
                         "+2",
                         "+-2",
                         "1e",
                         "1e+",
                         "1e5x",
                         "1E-2",
                         "0x1p3",
                         "-0X10",
                         "0x",
                         "inf",
                         "-Infinity",
                         "INFx",
                         "nan",
                         "-nan",
                         "nan(12)",
                         "nanx",
                         "1e400",
                         "-1e400",
                         "1e-400",
                         "4.9e-324",
                         "2.2250738585072011e-308",
                         "00012",
                         "0.000000",
                         "-0.000000",
                         "123456789012345678901234567890.5",
                         "0.50000000000000000000000000000000000000001",
                         "9007199254740993",
                         "999999999.999999",
                         "-123456789.000001",
                         "0.000001",
                         "-0.500000",
                         "1.5000000",
                         "0.123456e3",
                         "1234567890.123456",
                         "12.34567",
                         "-.000000",
                         "1.00000x"};
  for (const char* w : words) {
    const double expected = std::strtod(w, nullptr);
    const double got = ParseNumberPrefix(w);
    // A NaN differs from itself under ==, and its other bits are not compared here; being a NaN
    // with the right sign is enough.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << w;
      EXPECT_EQ(std::signbit(got), std::signbit(expected)) << w;
    } else {
      EXPECT_TRUE(SameBits(got, expected)) << w << ": " << got << " vs " << expected;
    }
  }
  // Every value the writer produces comes back as strtod reads it.
  std::mt19937_64 rng(5);
  for (int n = 0; n < 20000; ++n) {
    const double v = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), n % 40 - 30);
    const std::string text = Printf(v);
    ASSERT_TRUE(SameBits(ParseNumberPrefix(text), std::strtod(text.c_str(), nullptr))) << text;
  }
}

// The loader shows nothing: every test checks that the recording platform
// got no message.
class WeightsFileTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // GoogleTest builds a new fixture for every test, so messages recorded in one test do not show
  // in another.
  CRecordingPlatform platform;
  // Must come after platform: members are built in the order of declaration and destroyed in
  // reverse, so the platform exists for the scope's whole life.
  CPlatformScope scope{platform};
};

// The network stores its weights by input, the file by receiving unit, so the order changes on the
// way: element 2, from input 1 to hidden 0, is the second number of the first hidden line, just
// before that unit's bias.
TEST_F(WeightsFileTest, SaveWritesExactText) {
  CNeuralNet net(2, 2, 1);
  // [input][hidden]
  net.WeightsInputHidden()[0] = 0.5;         // i0 -> h0
  net.WeightsInputHidden()[1] = 0.12345678;  // i0 -> h1
  net.WeightsInputHidden()[2] = -0.25;       // i1 -> h0
  net.WeightsInputHidden()[3] = -0.0;        // i1 -> h1
  net.HiddenBias()[0] = 1.0;
  net.HiddenBias()[1] = -2.5;
  net.WeightsHiddenOutput()[0] = 0.1;
  // Below half of the last decimal, 5e-7, so the file gets zero; the output bias of -1e-7 also
  // vanishes but keeps its minus sign.
  net.WeightsHiddenOutput()[1] = 4e-7;
  net.OutputBias()[0] = -1e-7;
  const std::string path = dir.File("w.nn");
  ASSERT_EQ(net.SaveWeights(path), 0);
  EXPECT_EQ(test::ReadFile(path),
            "2 2 1\n"
            "0.500000 -0.250000 1.000000\n"
            "0.123457 -0.000000 -2.500000\n"
            "0.100000 0.000000 -0.000000\n");
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(WeightsFileTest, SaveThenLoadRoundsToSixDecimals) {
  CNeuralNet net(336, 205, 75);
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(-3.0, 3.0);
  for (double& w : net.WeightsInputHidden()) w = unit(rng);
  for (double& w : net.WeightsHiddenOutput()) w = unit(rng);
  for (double& b : net.HiddenBias()) b = unit(rng);
  for (double& b : net.OutputBias()) b = unit(rng);
  net.WeightsInputHidden()[0] = 0.12345678;
  net.WeightsInputHidden()[1] = 0.0000004;
  const std::string path = dir.File("weights.nn");
  ASSERT_EQ(net.SaveWeights(path), 0);

  CNeuralNet loaded(336, 205, 75);
  std::string error = "stale";
  ASSERT_EQ(loaded.LoadWeights(path, &error), 0);
  EXPECT_EQ(error, "");
  EXPECT_EQ(loaded.WeightsInputHidden()[0], 0.123457);
  EXPECT_EQ(loaded.WeightsInputHidden()[1], 0.0);
  // Rounding goes through the decimal text and back, because arithmetic such as multiplying by 1e6
  // could end one bit away from what strtod reads.
  const auto rounded = [](double v) { return std::strtod(Printf(v).c_str(), nullptr); };
  for (size_t k = 0; k < net.WeightsInputHidden().size(); ++k)
    ASSERT_EQ(loaded.WeightsInputHidden()[k], rounded(net.WeightsInputHidden()[k])) << k;
  for (size_t k = 0; k < net.WeightsHiddenOutput().size(); ++k)
    ASSERT_EQ(loaded.WeightsHiddenOutput()[k], rounded(net.WeightsHiddenOutput()[k])) << k;
  for (size_t k = 0; k < net.HiddenBias().size(); ++k)
    ASSERT_EQ(loaded.HiddenBias()[k], rounded(net.HiddenBias()[k])) << k;
  for (size_t k = 0; k < net.OutputBias().size(); ++k)
    ASSERT_EQ(loaded.OutputBias()[k], rounded(net.OutputBias()[k])) << k;
  // Saving the loaded network reproduces the file byte for byte.
  ASSERT_EQ(loaded.SaveWeights(dir.File("again.nn")), 0);
  EXPECT_EQ(test::ReadFile(dir.File("again.nn")), test::ReadFile(path));
}

// The 1-1-1 network with input-to-hidden 0.5, hidden bias 0.25,
// hidden-to-output -1 and output bias 2, in several layouts.
TEST_F(WeightsFileTest, LoadsAnyWhiteSpaceLayout) {
  // The words come in the file's order: weight into the hidden unit, its bias, weight into the
  // output, its bias. The long word must not be split, or its tail would be taken for the next
  // value and shift the rest.
  const char* layouts[] = {
      "1 1 1\n0.500000 0.250000\n-1.000000 2.000000\n",  // the writer's
      "1 1 1 0.5 0.25 -1 2",                             // one line, no final line end
      "1\n1\n1\n0.5\n0.25\n-1\n2\n",                     // one value per line
      "\t 1\r\n1\v1\f0.5\r\n\r\n0.25   -1\t2\r\n",       // every kind of blank
      "+1 1 1 .5 2.5e-1 -1e0 2 7 8 9\n",                 // signs, exponents, extra values
      "1 1 1 0.5abc 0.25 -1 2.0xyz",                     // numeric prefixes
      "1 1 1 0.50000000000000000000000000000000000000001 0.25 -1 2",  // a long word, whole
  };
  for (const char* text : layouts) {
    const std::string path = dir.File("w.nn");
    test::WriteFile(path, text);
    CNeuralNet net(1, 1, 1);
    ASSERT_EQ(net.LoadWeights(path), 0) << text;
    EXPECT_EQ(net.WeightsInputHidden()[0], 0.5) << text;
    EXPECT_EQ(net.HiddenBias()[0], 0.25) << text;
    EXPECT_EQ(net.WeightsHiddenOutput()[0], -1.0) << text;
    EXPECT_EQ(net.OutputBias()[0], 2.0) << text;
  }
  EXPECT_TRUE(platform.messages.empty());
}

// Weights of one digit before the point, the writer's usual form, are read
// in one piece; every word that only looks like one (a byte that is no
// digit, a seventh decimal, no blank after it, too near the file's end to
// be read at once) must still read as its numeric prefix.
TEST_F(WeightsFileTest, OneDigitWeightsReadAsEveryOtherWord) {
  // The odd bytes sit close to digits: / and : are the neighbours of 0 and 9 in ASCII, and 0xb5 is
  // the digit 5 (0x35) with its top bit set. The strings are joined from pieces because a 6
  // straight after \xb5 in one literal would be read as part of the escape.
  std::vector<std::string> words = {
      "0.000000", "-0.000000", "9.999999", "-9.999999", "0.123456", "-7.654321",
      "0.12345x", "0.1234567", "0.123456x", "0:123456", "a.123456", "0.12/456",
      "0.12:456", std::string("0.1234") + '\xb5' + "6", std::string("0.1234") + '\x7f' + "6",
      "00.123456", "-.1234567", "1.5", "0.5e1", "5.000000e-1", "-", "--0.500000"};
  std::mt19937_64 rng(11);
  for (int n = 0; n < 200; ++n) {
    words.push_back(Printf(std::uniform_real_distribution<double>(-9.999, 9.999)(rng)));
  }
  const char* blanks[] = {" ", "\t", "\n", "\r\n", "\v", "\f", "  \n "};
  // One input for every word and a single hidden unit put all the words on that unit's line: 22
  // fixed words and 200 printed ones make the header 222 1 1.
  const size_t inputs = words.size();
  std::string text = std::to_string(inputs) + " 1 1\n";
  for (size_t k = 0; k < inputs; ++k) text += words[k] + blanks[k % 7];
  // The hidden unit's bias, the output's weight, and a last word too near
  // the end for eight bytes after its decimals.
  text += "1.000000 2.000000 0.500000";
  const std::string path = dir.File("w.nn");
  test::WriteFile(path, text);
  CNeuralNet net(static_cast<int>(inputs), 1, 1);
  ASSERT_EQ(net.LoadWeights(path), 0);
  for (size_t k = 0; k < inputs; ++k) {
    EXPECT_TRUE(SameBits(net.WeightsInputHidden()[k], ParseNumberPrefix(words[k]))) << words[k];
  }
  // These three also show that the loader kept its place: a word split or swallowed earlier would
  // shift them.
  EXPECT_EQ(net.HiddenBias()[0], 1.0);
  EXPECT_EQ(net.WeightsHiddenOutput()[0], 2.0);
  EXPECT_EQ(net.OutputBias()[0], 0.5);
}

TEST_F(WeightsFileTest, LoadReadsByReceivingUnit) {
  // 2 inputs, 2 hidden, 2 outputs: line h holds w[0][h] w[1][h] bias[h].
  test::WriteFile(dir.File("w.nn"), "2 2 2\n1 2 3\n4 5 6\n7 8 9\n10 11 12\nabc\n");
  CNeuralNet net(2, 2, 2);
  ASSERT_EQ(net.LoadWeights(dir.File("w.nn")), 0);
  // Index 1 is input 0 to hidden 1, which stands first on the second hidden line, hence 4 after 1;
  // the word abc behind the last bias is not needed and does no harm.
  EXPECT_EQ(std::vector<double>(net.WeightsInputHidden().begin(), net.WeightsInputHidden().end()),
            (std::vector<double>{1, 4, 2, 5}));
  EXPECT_EQ(std::vector<double>(net.HiddenBias().begin(), net.HiddenBias().end()),
            (std::vector<double>{3, 6}));
  EXPECT_EQ(std::vector<double>(net.WeightsHiddenOutput().begin(), net.WeightsHiddenOutput().end()),
            (std::vector<double>{7, 10, 8, 11}));
  EXPECT_EQ(std::vector<double>(net.OutputBias().begin(), net.OutputBias().end()),
            (std::vector<double>{9, 12}));

  // A word that is not a number reads as 0.0 and reading goes on.
  test::WriteFile(dir.File("w.nn"), "2 2 2\n1 x 3 4 5 6 7 8 9 10 11 12\n");
  ASSERT_EQ(net.LoadWeights(dir.File("w.nn")), 0);
  // Element 2 is input 1 to hidden 0, the place of x; it held 2 from the load before, so the 0.0
  // was really written.
  EXPECT_EQ(net.WeightsInputHidden()[2], 0.0);
  EXPECT_EQ(net.HiddenBias()[0], 3.0);
}

TEST_F(WeightsFileTest, RefusedFilesChangeNothing) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  std::string full = "3 2 2\n";
  // Two hidden lines of three weights and a bias, and two output lines of two weights and a bias:
  // 14 words of four characters each.
  for (int k = 0; k < 2 * 4 + 2 * 3; ++k) full += "0.5 ";
  // The cuts count the header's six characters and then words: 6 + 4 * 5 ends after five values,
  // inside the second hidden line, and 6 + 4 * 9 one value past the eight of the hidden lines. The
  // error for a wrong header names the network's sizes, not the file's.
  const Case cases[] = {
      {"last output size differs", "3 2 1\n" + full.substr(6), "sizes differ from 3, 2, 2"},
      {"first size differs", "4 2 2\n" + full.substr(6), "sizes differ from 3, 2, 2"},
      {"header not a number", "three 2 2\n" + full.substr(6), "sizes differ from 3, 2, 2"},
      {"header overflows", "30000000000000000000000 2 2\n" + full.substr(6),
       "sizes differ from 3, 2, 2"},
      {"empty file", "", "file cut short"},
      {"header cut short", "3 2", "file cut short"},
      {"header only", "3 2 2\n", "file cut short"},
      {"inside the hidden lines", full.substr(0, 6 + 4 * 5), "file cut short"},
      {"inside the output lines", full.substr(0, 6 + 4 * 9), "file cut short"},
      {"last bias missing", full.substr(0, full.size() - 4), "file cut short"},
  };
  for (const Case& c : cases) {
    CNeuralNet net(3, 2, 2);
    // 7.0 occurs nowhere in the files, so even one stored 0.5 would show, also when the file
    // breaks off near its end.
    for (double& w : net.WeightsInputHidden()) w = 7.0;
    for (double& w : net.WeightsHiddenOutput()) w = 7.0;
    for (double& b : net.HiddenBias()) b = 7.0;
    for (double& b : net.OutputBias()) b = 7.0;
    test::WriteFile(dir.File("w.nn"), c.text);
    std::string error;
    EXPECT_EQ(net.LoadWeights(dir.File("w.nn"), &error), -1) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    for (double w : net.WeightsInputHidden()) ASSERT_EQ(w, 7.0) << c.name;
    for (double w : net.WeightsHiddenOutput()) ASSERT_EQ(w, 7.0) << c.name;
    for (double b : net.HiddenBias()) ASSERT_EQ(b, 7.0) << c.name;
    for (double b : net.OutputBias()) ASSERT_EQ(b, 7.0) << c.name;
  }
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(WeightsFileTest, RecognitionHeaderMismatchRefused) {
  std::string text = "336 205 74\n";
  // As many values as 336 205 74 needs, so the file is complete in itself and only its header can
  // be the reason to refuse it.
  for (int k = 0; k < 336 * 205 + 205 + 205 * 74 + 74; ++k) text += "1 ";
  test::WriteFile(dir.File("weights.nn"), text);
  CNeuralNet net(336, 205, 75);
  std::string error;
  EXPECT_EQ(net.LoadWeights(dir.File("weights.nn"), &error), -1);
  EXPECT_EQ(error, "sizes differ from 336, 205, 75");
  for (double w : net.WeightsInputHidden()) ASSERT_EQ(w, 0.0);
  for (double b : net.OutputBias()) ASSERT_EQ(b, 0.0);
}

TEST_F(WeightsFileTest, MissingFileIsReportedAsNoFile) {
  for (const std::string& path : {dir.File("absent.nn"), dir.path().string()}) {
    CNeuralNet net(1, 1, 1);
    net.OutputBias()[0] = 3.0;
    std::string error;
    WeightsFault fault = WeightsFault::kNone;
    EXPECT_EQ(net.LoadWeights(path, &error, &fault), -1) << path;
    EXPECT_EQ(error, "cannot be opened");
    EXPECT_EQ(fault, WeightsFault::kNoFile);
    EXPECT_EQ(net.OutputBias()[0], 3.0);
    EXPECT_EQ(net.LoadWeights(path), -1);
  }
  EXPECT_TRUE(platform.messages.empty());
}

// A pipe would block the loader and a device such as /dev/zero would never
// end: both are refused unread.  A file longer than the network can need
// (sparse here) is refused before it is read.  None changes the network.
TEST_F(WeightsFileTest, PipesDevicesAndOverlongFilesAreRefusedUnread) {
  const std::string fifo = dir.File("fifo.nn");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir.File("big.nn");
  test::WriteFile(big, "1 1 1\n0.5 0.25 -1 2\n");
  const int64_t limit = MaxWeightsFileBytes(1, 1, 1);
  EXPECT_EQ(limit, (1 << 20) + 4 * 256);
  ASSERT_EQ(::truncate(big.c_str(), limit + 1), 0);
  struct Case {
    std::string path, error;
    // Chooses the expected fault: kNoFile when true, kBadContents when false. No message is
    // expected in either case.
    bool message;
  } const cases[] = {
      {fifo, "not a regular file", true},
      {"/dev/zero", "not a regular file", true},
      {big,
       "too large for a weights file of this network (" + std::to_string(limit + 1) +
           " bytes, at most " + std::to_string(limit) + ")",
       false},
  };
  for (const Case& c : cases) {
    CNeuralNet net(1, 1, 1);
    net.OutputBias()[0] = 3.0;
    std::string error;
    WeightsFault fault = WeightsFault::kNone;
    EXPECT_EQ(net.LoadWeights(c.path, &error, &fault), -1) << c.path;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(fault, c.message ? WeightsFault::kNoFile : WeightsFault::kBadContents);
    EXPECT_EQ(net.OutputBias()[0], 3.0);
    EXPECT_TRUE(platform.messages.empty());
  }
  // Zero bytes still follow the last value here, and the load must succeed in spite of them.
  ASSERT_EQ(::truncate(big.c_str(), limit), 0);  // at the limit: loaded
  CNeuralNet net(1, 1, 1);
  EXPECT_EQ(net.LoadWeights(big), 0);
  EXPECT_EQ(net.OutputBias()[0], 2.0);
}

TEST_F(WeightsFileTest, SaveToUncreatablePathWritesNothing) {
  const CNeuralNet net(1, 1, 1);
  const std::string path = dir.File("no/such/dir/w.nn");
  EXPECT_EQ(net.SaveWeights(path), -1);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(platform.messages.empty());
}

}  // namespace
}  // namespace lumiro
