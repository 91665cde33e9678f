// recognizer.h - the engine's core: one page in, one page result out.
//
// A recognizer owns a loaded network and reads pages with it: separation,
// then for every component the per-character road (character_input.h), the
// forward pass, the ranking of the outputs and the size and confidence
// rules, then the writing pass with the context rules.  Reading changes
// nothing in the recognizer, so threads may read pages with one recognizer
// at the same time; every read gives the result it gives alone.
#ifndef LUMIRO_ENGINE_RECOGNIZER_H
#define LUMIRO_ENGINE_RECOGNIZER_H

#include <span>
#include <memory>
#include <string>
#include <optional>
#include <string_view>

#include "engine/page_result.h"
#include "image/page_view.h"
#include "nn/neural_net.h"

namespace lumiro {

// Hooks into a read, called on the reading thread.  The described run
// prints its diagnostics and checks for cancellation here.  Characters go
// through the network a few at a time: OnFeatures comes as each one's
// features are ready, OnEvaluated after the network has taken them, then
// OnBitmap and OnOutputs for each of them in character order (so the
// diagnostic lines keep their order).
class ReadObserver {
 public:
  virtual ~ReadObserver() = default;
  // The page has been separated (before the first character).
  virtual void OnSeparated() {}
  // Character k's bitmap and features have been made.
  virtual void OnFeatures(int /*k*/) {}
  // The network has evaluated characters first .. last.
  virtual void OnEvaluated(int /*first*/, int /*last*/) {}
  // Character k's bitmap has been built (after OnEvaluated).
  virtual void OnBitmap(int /*k*/) {}
  // Character k's network outputs, in class order.
  virtual void OnOutputs(int /*k*/, std::span<const double> /*outputs*/) {}
  // Asked before every character: true ends the read with kCancelled.
  virtual bool Cancelled() { return false; }
};

// The rules a page is read with.  kExact: the fixed rules, byte for byte as
// the described run reads.  kAdaptive: rules that measure the page
// (adaptive_reading.h).
enum class Reading { kExact, kAdaptive };

// The reading of the command line and of Python when none is asked for: the
// best Lumiro has (the desktop application reads with kExact).
inline constexpr Reading kDefaultReading = Reading::kAdaptive;

// A reading's name on the command line and in Python, and back: nullopt for
// a name that is none.
inline const char* ReadingName(Reading r) { return r == Reading::kAdaptive ? "adaptive" : "exact"; }
inline std::optional<Reading> ReadingNamed(std::string_view name) {
  if (name == "exact") return Reading::kExact;
  if (name == "adaptive") return Reading::kAdaptive;
  return std::nullopt;
}

// How a page is read.
struct ReadOptions {
  Reading reading = Reading::kExact;
  // Components higher or wider than kMaxCharacterSide (an underline, a rule
  // line, a logo) are left out of the text and listed in
  // PageResult::skipped, instead of failing the read.  A line break that
  // followed one passes to the character before it.
  bool skipLarge = false;
};

// The separation without the components larger than any character, and
// their boxes.
Separation WithoutLargeComponents(const Separation& separation,
                                  std::vector<ComponentBox>& skipped);

class CRecognizer {
 public:
  // A network of the recognition's sizes (336, 205, 75) with every weight 0.
  CRecognizer();

  // Loads the weights file (CNeuralNet::LoadWeights); shows nothing.
  int LoadWeights(const std::string& path, std::string* error, WeightsFault* fault);

  const CNeuralNet& Network() const { return m_net; }

  // Loads adaptive reading's own network (adaptive_classes.h), of whatever
  // hidden size the file's header gives.  Returns 0, or -1 with the reason
  // (the file's fault as LoadWeights gives it; "not a network for adaptive
  // reading" with its sizes) leaving the recognizer as it was.  Shows
  // nothing.
  int LoadAdaptiveWeights(const std::string& path, std::string* error, WeightsFault* fault);
  // Loads what a reading reads with: for kExact the recognition network
  // (LoadWeights); for kAdaptive a file holding adaptive reading's network
  // (by its header) into the adaptive slot, any other file into the
  // recognition network, read then with its geometry rules.
  int LoadWeightsFor(Reading reading, const std::string& path, std::string* error,
                     WeightsFault* fault);
  // Adaptive reading's network when one was loaded, else null: adaptive
  // reading then uses the recognition network with its geometry rules.
  const CNeuralNet* AdaptiveNetwork() const { return m_adaptive.get(); }

  // Reads a page already separated.  `threshold` is the import's threshold,
  // used for the bitmaps.
  PageResult ReadSeparated(const PageView& page, const Separation& separation, int threshold,
                           ReadObserver* observer = nullptr) const;
  // Separates the page with kSeparationThreshold and reads it, with the
  // fixed rules or (options.reading) adaptively.
  PageResult Read(const PageView& page, int threshold, ReadObserver* observer = nullptr,
                  const ReadOptions& options = {}) const;

 private:
  CNeuralNet m_net;
  std::shared_ptr<const CNeuralNet> m_adaptive;
};

// Whether the weights file at `path` holds adaptive reading's network (by
// its header's sizes); false when it cannot be read.
bool HoldsAdaptiveNetwork(const std::string& path);

// The message of a failed read ("Character 7 too big...", ...): the line the
// described run prints on the error stream, without its line break.
std::string DescribeFailure(const PageResult& result);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_RECOGNIZER_H
