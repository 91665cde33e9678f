// adaptive_reading.cc - first cut: the fixed rules with large components
// left out, while the measured rules are written.
#include "engine/adaptive_reading.h"

namespace lumiro {

PageResult ReadAdaptive(const CNeuralNet& net, const PageView& page, int threshold,
                        ReadObserver* observer) {
  (void)net;
  (void)page;
  (void)threshold;
  (void)observer;
  return {};
}

}  // namespace lumiro
