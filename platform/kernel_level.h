// kernel_level.h - which vector instructions the arithmetic kernels use.
//
// One binary carries every kernel of the features (image/char_image) and of
// the dense layers (nn/dense_kernels) several times, for the x86-64 baseline
// (SSE2), for AVX2 and for AVX-512, and picks one set at run time.  Every
// level computes the same bits: integers are summed exactly, and every
// double-precision sum keeps its order of terms at every width (no fused
// multiply-add anywhere).  The level is the best the CPU offers, or lower
// when the environment variable LUMIRO_KERNELS names a lower one ("sse2",
// "avx2" or "avx512"; any other value is ignored), so that the levels can be
// compared on one machine.
#ifndef LUMIRO_PLATFORM_KERNEL_LEVEL_H
#define LUMIRO_PLATFORM_KERNEL_LEVEL_H

#include <optional>
#include <string_view>

namespace lumiro {

// In order: a level can run wherever a later one can.  kAvx512 needs the
// foundation and the byte/word instructions (AVX-512F and BW).
enum class KernelLevel { kBaseline, kAvx2, kAvx512 };

// The best level the CPU offers.
KernelLevel BestKernelLevel();
// The level in use: BestKernelLevel(), capped by LUMIRO_KERNELS when it was
// set at start-up, or the last SetKernelLevel.
KernelLevel CurrentKernelLevel();
// Uses `level` from now on, or BestKernelLevel() when the CPU offers less.
// For tests and benchmarks that compare the levels; not to be called while
// another thread computes.
void SetKernelLevel(KernelLevel level);

// The level a LUMIRO_KERNELS value names ("sse2", "avx2", "avx512"), none
// for any other text.
std::optional<KernelLevel> KernelLevelNamed(std::string_view name);
// "sse2", "avx2" or "avx512".
std::string_view KernelLevelName(KernelLevel level);
// The level a process starts with when LUMIRO_KERNELS is `asked` (null when
// it is not set): the level it names capped by BestKernelLevel(), or
// BestKernelLevel() when it names none.
KernelLevel StartKernelLevel(const char* asked);

}  // namespace lumiro

#endif  // LUMIRO_PLATFORM_KERNEL_LEVEL_H
