// random.cc - the process-wide instance of the network's generator.
#include "nn/random.h"

namespace lumiro {

CRandom& NetRandom() {
  static CRandom generator;
  return generator;
}

}  // namespace lumiro
