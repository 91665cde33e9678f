// weights_lookup.cc - the shipped weights, relative to the executable.
#include "cli/weights_lookup.h"

#include <filesystem>
#include <system_error>

namespace lumiro::cli {

std::string ShippedWeightsPath() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  return (self.parent_path() / LUMIRO_DATA_FROM_BIN / "weights.nn").lexically_normal().string();
}

}  // namespace lumiro::cli
