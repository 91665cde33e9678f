// shipped_weights.h - where the weights file shipped with the program may
// be, so that the working directory can be seeded with it.
#ifndef LUMIRO_APP_SHIPPED_WEIGHTS_H
#define LUMIRO_APP_SHIPPED_WEIGHTS_H

#include <filesystem>
#include <vector>

namespace lumiro {

// Best first: the installation's share/lumiro beside the program's bin
// directory, the configured installation directory, the source tree's data
// directory.  Needs a QCoreApplication for the first.
std::vector<std::filesystem::path> ShippedWeightsCandidates();

}  // namespace lumiro

#endif  // LUMIRO_APP_SHIPPED_WEIGHTS_H
