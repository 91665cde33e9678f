// huge_pages.h - advice that a large buffer be backed by transparent huge
// pages.
//
// A page's planes are megabytes written once from start to end; with 4 KiB
// pages each costs thousands of page faults, with 2 MiB pages a handful.
// Only advice: the kernel may ignore it, and results never depend on it.
// Give it before the buffer is first touched.
#ifndef LUMIRO_IMAGE_HUGE_PAGES_H
#define LUMIRO_IMAGE_HUGE_PAGES_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace lumiro {

inline void AdviseHugePages(void* data, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A zeroed buffer of `bytes` (with room for `capacity` when that is more),
// advised before its first touch.
inline std::vector<uint8_t> HugePageBuffer(size_t bytes, size_t capacity = 0) {
  std::vector<uint8_t> buffer;
  buffer.reserve(bytes > capacity ? bytes : capacity);
  AdviseHugePages(buffer.data(), buffer.capacity());
  buffer.resize(bytes);
  return buffer;
}

struct FreeHugePages {
  void operator()(uint8_t* p) const { std::free(p); }
};
using HugePageMemory = std::unique_ptr<uint8_t[], FreeHugePages>;

// `bytes` of memory, not cleared, that begins on a 2 MiB boundary and is
// advised whole before its first touch (a buffer from new[] or a vector
// begins just past a page of the allocator's own, so that its first and
// last megabytes are never huge pages).  Null when it cannot be had.
inline HugePageMemory AllocateHugePages(size_t bytes) {
  constexpr size_t kHuge = size_t{2} << 20;
  const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
  if (rounded < bytes) return nullptr;
  HugePageMemory memory(static_cast<uint8_t*>(std::aligned_alloc(kHuge, rounded == 0 ? kHuge : rounded)));
  if (memory != nullptr) AdviseHugePages(memory.get(), rounded);
  return memory;
}

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_HUGE_PAGES_H
