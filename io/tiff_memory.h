// tiff_memory.h - a TIFF file held in memory, opened with libtiff through
// client procedures over the bytes (TIFFClientOpen), read-only.
#ifndef LUMIRO_IO_TIFF_MEMORY_H
#define LUMIRO_IO_TIFF_MEMORY_H

#include <tiffio.h>

#include <cstdint>
#include <span>

namespace lumiro {

// One libtiff handle on `bytes`, which must outlive it.  With `mapped`,
// libtiff reads strips straight from the bytes instead of copying each
// first.  Get() is null when libtiff cannot read the file's header.
class CTiffInMemory {
 public:
  CTiffInMemory(std::span<const uint8_t> bytes, bool mapped);
  ~CTiffInMemory();
  CTiffInMemory(const CTiffInMemory&) = delete;
  CTiffInMemory& operator=(const CTiffInMemory&) = delete;

  TIFF* Get() const { return m_tif; }

 private:
  friend struct TiffMemoryProcedures;
  std::span<const uint8_t> m_bytes;
  uint64_t m_at = 0;  // where the next read begins
  TIFF* m_tif = nullptr;
};

}  // namespace lumiro

#endif  // LUMIRO_IO_TIFF_MEMORY_H
