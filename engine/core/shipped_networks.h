// shipped_networks.h - where the weights shipped with the program are.
//
// Only the weights shipped with the program count: share/lumiro/weights.nn
// beside the directory of the running executable, the layout `cmake
// --install` makes (bin/lumiro, share/lumiro/weights.nn) and the build tree
// copies (build/cli/lumiro, build/share/lumiro/weights.nn).  The input's
// directory, the current directory and the source tree are never looked at,
// so nobody who can write there decides the recognised text.
#ifndef LUMIRO_ENGINE_CORE_SHIPPED_NETWORKS_H
#define LUMIRO_ENGINE_CORE_SHIPPED_NETWORKS_H

#include <string>

namespace lumiro {

// The shipped weights file, found from /proc/self/exe (symbolic links to
// the executable resolved).  The path is given whether or not a file is
// there, so that a missing file is reported by the one who opens it; empty
// only when the executable's own path cannot be read.
// The `lumiro` command reads this file when no -w names one; the desktop
// application seeds its working directory from it.
std::string ShippedWeightsPath();
// Adaptive reading's own network, shipped beside them as adaptive.nn.
std::string ShippedAdaptiveWeightsPath();
// The weights file a run reads with when no file is named: for exact
// reading the shipped weights; for adaptive reading the shipped adaptive
// network, or the shipped weights when it is not installed.
std::string DefaultWeightsPath(bool adaptive);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_CORE_SHIPPED_NETWORKS_H
