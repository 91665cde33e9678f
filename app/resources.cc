// resources.cc - registration of the compiled resource file res/lumiro.qrc.
#include "app/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the registration function where it is used, so
// it must be used outside any namespace.
static void RegisterLumiroResources() {
  Q_INIT_RESOURCE(lumiro);
}

namespace lumiro {

void LoadResources() {
  static const bool registered = (RegisterLumiroResources(), true);
  (void)registered;
}

}  // namespace lumiro
