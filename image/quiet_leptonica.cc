// quiet_leptonica.cc - Leptonica kept from standard error (see
// quiet_leptonica.h).
#include "image/quiet_leptonica.h"

#include <leptonica/allheaders.h>

#include <mutex>

namespace lumiro {
namespace {

void IgnoreLeptonicaMessage(const char*) {}

}  // namespace

void SilenceLeptonica() {
  static std::once_flag once;
  std::call_once(once, [] {
    setMsgSeverity(L_SEVERITY_NONE);
    leptSetStderrHandler(IgnoreLeptonicaMessage);
  });
}

}  // namespace lumiro
