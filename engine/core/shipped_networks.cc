// shipped_networks.cc - the shipped networks, relative to the executable.
#include "engine/core/shipped_networks.h"

#include <filesystem>
#include <system_error>

namespace lumiro {

namespace fs = std::filesystem;

// Builds the path of a reading's network from the executable's own location, and checks for a file
// only where adaptive reading has a fallback.
std::string NetworkFileFor(Reading reading, const std::string& directory) {
  if (reading == Reading::kLines) return (fs::path(directory) / kLineNetworkFile).string();
  if (reading == Reading::kAdaptive) {
    const fs::path adaptive = fs::path(directory) / kAdaptiveNetworkFile;
    std::error_code ec;
    // With an error code, a failed check returns false instead of throwing, and the recognition
    // network is chosen.
    if (fs::exists(adaptive, ec)) return adaptive.string();
  }
  return (fs::path(directory) / kRecognitionNetworkFile).string();
}

std::string ShippedNetworksDirectory() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  // Folds any ".." by text alone, so the directory need not exist.
  return (self.parent_path() / LUMIRO_DATA_FROM_BIN).lexically_normal().string();
}

std::string ShippedWeightsPath() {
  const std::string directory = ShippedNetworksDirectory();
  if (directory.empty()) return {};
  return NetworkFileFor(Reading::kExact, directory);
}

std::string DefaultWeightsPath(bool adaptive) {
  return DefaultWeightsPath(adaptive ? Reading::kAdaptive : Reading::kExact);
}

std::string DefaultWeightsPath(Reading reading) {
  const std::string directory = ShippedNetworksDirectory();
  // Joining onto an empty directory would give a bare "weights.nn", which would be looked up in
  // the current directory.
  if (directory.empty()) return {};
  return NetworkFileFor(reading, directory);
}

}  // namespace lumiro
