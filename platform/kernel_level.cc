// kernel_level.cc - the CPU's vector level, read once at start-up.
#include "platform/kernel_level.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace lumiro {
namespace {

// Settles which vector level the kernels use. The CPU is probed once, on the first BestKernelLevel
// call, and that result caps both the starting level and later SetKernelLevel calls. The level in
// use is one atomic, filled from the environment on first access, so later changes to the variable
// have no effect.
KernelLevel Detect() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
    return KernelLevel::kAvx512;
  if (__builtin_cpu_supports("avx2")) return KernelLevel::kAvx2;
  return KernelLevel::kBaseline;
}

// Read by every kernel call, from any thread; written by tests only.
std::atomic<KernelLevel>& Current() {
  static std::atomic<KernelLevel> level{StartKernelLevel(std::getenv("LUMIRO_KERNELS"))};
  return level;
}

}  // namespace

KernelLevel BestKernelLevel() {
  static const KernelLevel best = Detect();
  return best;
}

KernelLevel CurrentKernelLevel() {
  // Relaxed order is enough, as the level publishes no other data.
  return Current().load(std::memory_order_relaxed);
}

void SetKernelLevel(KernelLevel level) {
  // std::min relies on the enumerators' order: kAvx512 asked for on an AVX2 CPU stores kAvx2.
  Current().store(std::min(level, BestKernelLevel()), std::memory_order_relaxed);
}

std::optional<KernelLevel> KernelLevelNamed(std::string_view name) {
  if (name == "sse2") return KernelLevel::kBaseline;
  if (name == "avx2") return KernelLevel::kAvx2;
  if (name == "avx512") return KernelLevel::kAvx512;
  return std::nullopt;
}

std::string_view KernelLevelName(KernelLevel level) {
  switch (level) {
    case KernelLevel::kAvx2:
      return "avx2";
    case KernelLevel::kAvx512:
      return "avx512";
    case KernelLevel::kBaseline:
      break;
  }
  return "sse2";
}

KernelLevel StartKernelLevel(const char* asked) {
  const KernelLevel best = BestKernelLevel();
  if (asked == nullptr) return best;
  const std::optional<KernelLevel> level = KernelLevelNamed(asked);
  return level ? std::min(*level, best) : best;
}

}  // namespace lumiro
