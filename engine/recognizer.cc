// recognizer.cc - the networks loaded, and a page read by the road its
// reading asks for.
#include "engine/recognizer.h"

#include <filesystem>
#include <system_error>

#include "engine/adaptive/adaptive_classes.h"
#include "engine/adaptive/adaptive_read.h"
#include "engine/core/character_input.h"
#include "engine/core/ranking.h"
#include "engine/exact/exact_read.h"
#include "engine/lines/line_reading.h"
#include "nn/weights_file.h"

namespace lumiro {

// Keeps up to three networks and sends each page to the reading that fits one of them. The
// recognition network exists from construction, while the adaptive and line networks are null
// until loaded. Those two are built and filled aside and take their place only after a complete
// load, so a refused file leaves the earlier network in use. Reads are const and pass the chosen
// network on, so loading has to be finished before threads share the recognizer.
CRecognizer::CRecognizer()
    : m_net(kFeatureCount, HiddenCountFor(kFeatureCount, kClassCount), kClassCount) {}

int CRecognizer::LoadWeights(const std::string& path, std::string* error, WeightsFault* fault) {
  return m_net.LoadWeights(path, error, fault);
}

// Reads the sizes from the file first, because the network must be constructed with the file's
// hidden size before its weights can be loaded.
int CRecognizer::LoadAdaptiveWeights(const std::string& path, std::string* error,
                                     WeightsFault* fault) {
  int sizes[3] = {0, 0, 0};
  std::string why;
  if (!ReadWeightsSizes(path, sizes, why)) {
    // The loader gives the precise reason and fault of an unreadable file.
    CNeuralNet probe(kAdaptiveInputs, 1, AdaptiveOutputCount());
    // The probe exists only to obtain the loader's error and fault, and is then dropped. Should it
    // load after all, the size check below still decides.
    if (probe.LoadWeights(path, error, fault) != 0) return -1;
  }
  // Inputs and outputs must match exactly, while the hidden size may vary up to a limit: 4096
  // passes and 4097 is refused before a network of that size is allocated.
  if (sizes[0] != kAdaptiveInputs || sizes[2] != AdaptiveOutputCount() || sizes[1] > 4096) {
    if (error != nullptr)
      *error = "not a network for adaptive reading (sizes " + std::to_string(sizes[0]) + ", " +
               std::to_string(sizes[1]) + ", " + std::to_string(sizes[2]) + "; it has " +
               std::to_string(kAdaptiveInputs) + " inputs and " +
               std::to_string(AdaptiveOutputCount()) + " outputs)";
    if (fault != nullptr) *fault = WeightsFault::kBadContents;
    return -1;
  }
  auto net = std::make_shared<CNeuralNet>(sizes[0], sizes[1], sizes[2]);
  if (net->LoadWeights(path, error, fault) != 0) return -1;
  m_adaptive = std::move(net);
  return 0;
}

int CRecognizer::LoadLineNetwork(const std::string& path, std::string* error,
                                 WeightsFault* fault) {
  auto net = std::make_shared<CLineNetwork>();
  std::string why;
  if (!net->Load(path, why)) {
    // The reason, without the file's name that the loader puts first.
    const std::string named = path + ": ";
    // With path "a.net", a reason of "a.net: too short" becomes "too short"; a reason without that
    // prefix is kept whole.
    if (why.starts_with(named)) why.erase(0, named.size());
    if (error != nullptr) *error = why;
    std::error_code ec;
    if (fault != nullptr)
      *fault = std::filesystem::is_regular_file(path, ec) ? WeightsFault::kBadContents
                                                          : WeightsFault::kNoFile;
    return -1;
  }
  m_lines = std::move(net);
  return 0;
}

int CRecognizer::LoadWeightsFor(Reading reading, const std::string& path, std::string* error,
                                WeightsFault* fault) {
  if (reading == Reading::kLines) return LoadLineNetwork(path, error, fault);
  if (reading == Reading::kAdaptive && HoldsAdaptiveNetwork(path))
    return LoadAdaptiveWeights(path, error, fault);
  return LoadWeights(path, error, fault);
}

// The hidden size is not compared, so a file with 5000 hidden units is accepted here and then
// refused by LoadAdaptiveWeights.
bool HoldsAdaptiveNetwork(const std::string& path) {
  int sizes[3] = {0, 0, 0};
  std::string error;
  return ReadWeightsSizes(path, sizes, error) && sizes[0] == kAdaptiveInputs &&
         sizes[2] == AdaptiveOutputCount();
}

PageResult CRecognizer::Read(const PageView& page, int threshold, CReadObserver* observer,
                             const ReadOptions& options) const {
  // The road is chosen once, here.
  switch (options.reading) {
    case Reading::kAdaptive:
      // Without its own network, adaptive reading still works, using the recognition network.
      return ReadAdaptive(m_adaptive ? *m_adaptive : m_net, page, threshold, observer);
    case Reading::kLines: {
      // Line reading has no such fallback: without its network the caller gets a failed result,
      // and the observer is not called.
      if (m_lines) return ReadLines(*m_lines, page, threshold, observer);
      PageResult failed;
      failed.status = ReadStatus::kCharacterFailed;
      failed.reason = "no line network loaded for the line reading";
      return failed;
    }
    case Reading::kExact:
      break;
  }
  return ReadExact(m_net, page, threshold, observer, options.skipLarge);
}

// Uses the recognition network even when an adaptive one is loaded, and takes the caller's
// separation as it is.
PageResult CRecognizer::ReadSeparated(const PageView& page, const Separation& separation,
                                      int threshold, CReadObserver* observer) const {
  return ReadExactSeparated(m_net, page, separation, threshold, observer);
}

}  // namespace lumiro
