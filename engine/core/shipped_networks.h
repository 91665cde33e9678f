// shipped_networks.h - where the networks shipped with the program are, and
// which of them a reading uses.
//
// Only the networks shipped with the program count: share/lumiro/ beside
// the directory of the running executable, the layout `cmake --install`
// makes (bin/lumiro, share/lumiro/weights.nn) and the build tree copies
// (build/cli/lumiro, build/share/lumiro/weights.nn).  The input's
// directory, the current directory and the source tree are never looked at,
// so nobody who can write there decides the recognised text.
#ifndef LUMIRO_ENGINE_CORE_SHIPPED_NETWORKS_H
#define LUMIRO_ENGINE_CORE_SHIPPED_NETWORKS_H

#include <string>

#include "engine/core/read_options.h"

namespace lumiro {

// The recognition network's file, adaptive reading's own and the line
// network (nn/line_network.h).
inline constexpr const char* kRecognitionNetworkFile = "weights.nn";
inline constexpr const char* kAdaptiveNetworkFile = "adaptive.nn";
inline constexpr const char* kLineNetworkFile = "lines.lnn";

// The network a reading reads with when no file is named, in `directory`
// (the shipped networks' directory, or the Python package's): for exact
// reading the recognition network; for adaptive reading adaptive reading's
// own network, or the recognition network when it is not there.  The one
// answer to which network a reading uses.
std::string NetworkFileFor(Reading reading, const std::string& directory);

// The directory of the shipped networks, found from /proc/self/exe
// (symbolic links to the executable resolved), whether or not it holds
// them; empty only when the executable's own path cannot be read.
std::string ShippedNetworksDirectory();

// The shipped recognition network.  The path is given whether or not a
// file is there, so that a missing file is reported by the one who opens
// it.  The desktop application seeds its working directory from it.
std::string ShippedWeightsPath();
// The shipped network a reading uses (NetworkFileFor in the shipped
// networks' directory): what a run reads with when no file is named.
std::string DefaultWeightsPath(bool adaptive);
std::string DefaultWeightsPath(Reading reading);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_CORE_SHIPPED_NETWORKS_H
