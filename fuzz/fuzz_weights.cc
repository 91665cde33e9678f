// fuzz_weights.cc - libFuzzer target: the weights file loader.
//
// Every input is taken for a weights file and loaded into a 3-2-2 network,
// whose whole file fits in a short input, and into the recognition's
// 336-205-75 network, whose header and cut-short paths it reaches.  A
// refused file must leave every weight and bias as it was and say why; a
// loaded network must run its forward pass whatever values it got (NaN and
// infinities included).  The first word of the input is also converted as
// the loader converts every value and compared with C-locale strtod, which
// the loader promises to match bit for bit; so is every value of a file the
// 3-2-2 network loaded.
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

// Loads the file into `net` and checks the loader's promises; true when
// it loaded.
bool LoadAndRun(CNeuralNet& net, const std::string& path, bool compareParameters) {
  std::optional<Parameters> before;
  if (compareParameters) before.emplace(net);
  std::string error = "unset";
  if (net.LoadWeights(path, &error) != 0) {
    Check(!error.empty() && error != "unset");
    if (before) Check(Parameters(net) == *before);
    return false;
  }
  Check(error.empty());
  const std::vector<double> inputs(static_cast<size_t>(net.NumInputs()), 0.5);
  std::vector<double> outputs(static_cast<size_t>(net.NumOutputs()));
  net.Forward(inputs);
  net.GetOutputs(outputs);
  return true;
}

bool SameNumber(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A file the 3-2-2 network loaded: each of its weights and biases is the
// word at its place in the file as C-locale strtod reads it, whichever way
// the loader read it (the writer's short form at once, any other word by
// word).  The header's three sizes end as scanf's "%d" ends them.
void CheckLoadedValues(const CNeuralNet& net, std::string_view text, locale_t cLocale) {
  size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  }
  const auto next = [&] {
    while (at < text.size() && IsSpace(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && !IsSpace(text[at])) ++at;
    const std::string word(text.substr(start, at - start));
    return strtod_l(word.c_str(), nullptr, cLocale);
  };
  const auto inputHidden = net.WeightsInputHidden();
  const auto hiddenOutput = net.WeightsHiddenOutput();
  for (size_t h = 0; h < 2; ++h) {
    for (size_t i = 0; i < 3; ++i) Check(SameNumber(inputHidden[i * 2 + h], next()));
    Check(SameNumber(net.HiddenBias()[h], next()));
  }
  for (size_t o = 0; o < 2; ++o) {
    for (size_t h = 0; h < 2; ++h) Check(SameNumber(hiddenOutput[h * 2 + o], next()));
    Check(SameNumber(net.OutputBias()[o], next()));
  }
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
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (LoadAndRun(small, file.Path(), true)) CheckLoadedValues(small, text, cLocale);
  LoadAndRun(large, file.Path(), false);
  platform.messages.clear();

  // The first word, as the loader delimits words (C-locale white space).
  size_t start = 0;
  while (start < text.size() && IsSpace(text[start])) ++start;
  size_t end = start;
  while (end < text.size() && !IsSpace(text[end])) ++end;
  const std::string word(text.substr(start, end - start));
  Check(SameNumber(lumiro::ParseNumberPrefix(word), strtod_l(word.c_str(), nullptr, cLocale)));
  return 0;
}
