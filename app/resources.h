// resources.h - the pictures and icons compiled into the application.
#ifndef LUMIRO_APP_RESOURCES_H
#define LUMIRO_APP_RESOURCES_H

namespace lumiro {

// Registers the pictures under ":/lumiro/" (once; later calls do nothing).
// Every window calls it, so that the pictures are there even when the
// windows are linked from the static library into another program.
void LoadResources();

}  // namespace lumiro

#endif  // LUMIRO_APP_RESOURCES_H
