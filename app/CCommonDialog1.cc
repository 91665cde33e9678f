// CCommonDialog1.cc - the open-file dialog over the platform layer.
#include "app/CCommonDialog1.h"

#include "platform/platform.h"

namespace lumiro {

void CCommonDialog1::ShowOpenDialog() {
  m_chosenPath = CurrentPlatform().ChooseFile(kTitle, kPattern);
}

}  // namespace lumiro
