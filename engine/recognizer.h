// recognizer.h - one page in, one page result out.
//
// A recognizer owns the loaded networks and reads pages with them by the
// road the reading asks for: the fixed rules (engine/exact/exact_read.h) or
// the adaptive reading (engine/adaptive/adaptive_read.h) or the line
// reading (engine/lines/line_reading.h).  Reading changes
// nothing in the recognizer, so threads may read pages with one recognizer
// at the same time; every read gives the result it gives alone.
#ifndef LUMIRO_ENGINE_RECOGNIZER_H
#define LUMIRO_ENGINE_RECOGNIZER_H

#include <span>
#include <memory>
#include <string>

#include "engine/core/page_result.h"
#include "engine/core/read_options.h"
#include "image/page_view.h"
#include "nn/line_network.h"
#include "nn/neural_net.h"

namespace lumiro {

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
  // Loads the line reading's network (nn/line_network.h).  Returns 0, or -1
  // with the reason (kBadContents for a file that fails a
  // check, kNoFile for one that is not there), leaving the
  // recognizer as it was.  Shows nothing.
  int LoadLineNetwork(const std::string& path, std::string* error, WeightsFault* fault);
  // Loads what a reading reads with: for kExact the recognition network
  // (LoadWeights); for kAdaptive a file holding adaptive reading's network
  // (by its header) into the adaptive slot, any other file into the
  // recognition network, read then with its geometry rules; for kLines the
  // line network (LoadLineNetwork).
  int LoadWeightsFor(Reading reading, const std::string& path, std::string* error,
                     WeightsFault* fault);
  // Adaptive reading's network when one was loaded, else null: adaptive
  // reading then uses the recognition network with its geometry rules.
  const CNeuralNet* AdaptiveNetwork() const { return m_adaptive.get(); }
  // The line network when one was loaded, else null.
  const CLineNetwork* LineNetwork() const { return m_lines.get(); }

  // Reads a page already separated, with the fixed rules.  `threshold` is
  // the import's threshold, used for the bitmaps.
  PageResult ReadSeparated(const PageView& page, const Separation& separation, int threshold,
                           CReadObserver* observer = nullptr) const;
  // Separates the page with kSeparationThreshold and reads it, with the
  // fixed rules or (options.reading) adaptively; or, for kLines, lays out
  // the page's levels (ink below `threshold`: the page keeps its grey
  // levels, InputSettings::binarise) and reads its lines with the line
  // network (without one loaded, a failed read saying so).
  PageResult Read(const PageView& page, int threshold, CReadObserver* observer = nullptr,
                  const ReadOptions& options = {}) const;

 private:
  CNeuralNet m_net;
  std::shared_ptr<const CNeuralNet> m_adaptive;
  std::shared_ptr<const CLineNetwork> m_lines;
};

// Whether the weights file at `path` holds adaptive reading's network (by
// its header's sizes); false when it cannot be read.
bool HoldsAdaptiveNetwork(const std::string& path);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_RECOGNIZER_H
