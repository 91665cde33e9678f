// shipped_networks.cc - the shipped weights, relative to the executable.
#include "engine/core/shipped_networks.h"

#include <filesystem>
#include <system_error>

namespace lumiro {

std::string ShippedWeightsPath() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  return (self.parent_path() / LUMIRO_DATA_FROM_BIN / "weights.nn").lexically_normal().string();
}

std::string ShippedAdaptiveWeightsPath() {
  const std::string weights = ShippedWeightsPath();
  if (weights.empty()) return {};
  return (std::filesystem::path(weights).parent_path() / "adaptive.nn").string();
}

std::string DefaultWeightsPath(bool adaptive) {
  if (adaptive) {
    const std::string path = ShippedAdaptiveWeightsPath();
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec)) return path;
  }
  return ShippedWeightsPath();
}

}  // namespace lumiro
