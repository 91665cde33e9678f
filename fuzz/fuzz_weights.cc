// fuzz_weights.cc - libFuzzer target: the weights file loader.
//
// Every input is taken for a weights file and loaded into a 3-2-2 network,
// whose whole file fits in a short input, and into the recognition's
// 336-205-75 network, whose header and cut-short paths it reaches.  A
// refused file must leave every weight and bias as it was and say why; a
// loaded network must run its forward pass whatever values it got (NaN and
// infinities included).  The first word of the input is also converted as
// the loader converts every value and compared with C-locale strtod, which
// the loader promises to match bit for bit.
#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/memory_file.h"
#include "nn/neural_net.h"
#include "nn/weights_file.h"
#include "tests/recording_platform.h"

namespace {

using lumiro::CNeuralNet;
using lumiro::fuzz::Check;

struct Parameters {
  std::vector<double> values;
  explicit Parameters(const CNeuralNet& net) {
    for (double w : net.WeightsInputHidden()) values.push_back(w);
    for (double w : net.WeightsHiddenOutput()) values.push_back(w);
    for (double b : net.HiddenBias()) values.push_back(b);
    for (double b : net.OutputBias()) values.push_back(b);
  }
  // Bit for bit, so that NaN weights compare equal to themselves.
  bool operator==(const Parameters& other) const {
    return values.size() == other.values.size() &&
           std::memcmp(values.data(), other.values.data(), values.size() * sizeof(double)) == 0;
  }
};

// Loads the file into `net` and checks the loader's promises.
void LoadAndRun(CNeuralNet& net, const std::string& path, bool compareParameters) {
  std::optional<Parameters> before;
  if (compareParameters) before.emplace(net);
  std::string error = "unset";
  if (net.LoadWeights(path, &error) != 0) {
    Check(!error.empty() && error != "unset");
    if (before) Check(Parameters(net) == *before);
    return;
  }
  Check(error.empty());
  const std::vector<double> inputs(static_cast<size_t>(net.NumInputs()), 0.5);
  std::vector<double> outputs(static_cast<size_t>(net.NumOutputs()));
  net.Forward(inputs);
  net.GetOutputs(outputs);
}

bool SameNumber(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lumiro::CRecordingPlatform platform;
  static lumiro::CPlatformScope scope(platform);
  static lumiro::fuzz::CMemoryFile file("weights.nn");
  static CNeuralNet small(3, 2, 2);
  static CNeuralNet large(336, 205, 75);
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});

  file.Write(std::span<const uint8_t>(data, size));
  LoadAndRun(small, file.Path(), true);
  LoadAndRun(large, file.Path(), false);
  platform.messages.clear();

  // The first word, as the loader delimits words (C-locale white space).
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
  size_t end = start;
  while (end < text.size() && !isSpace(text[end])) ++end;
  const std::string word(text.substr(start, end - start));
  Check(SameNumber(lumiro::ParseNumberPrefix(word), strtod_l(word.c_str(), nullptr, cLocale)));
  return 0;
}
