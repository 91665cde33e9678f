// tiff_memory.cc - libtiff's client procedures over a buffer: reads and
// seeks within it, no writing, and the buffer itself as the mapping.
#include "io/tiff_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lumiro {

struct TiffMemoryProcedures {
  static CTiffInMemory& Of(thandle_t handle) { return *static_cast<CTiffInMemory*>(handle); }

  static tmsize_t Read(thandle_t handle, void* buffer, tmsize_t size) {
    CTiffInMemory& f = Of(handle);
    if (size <= 0 || f.m_at >= f.m_bytes.size()) return 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), f.m_bytes.size() - f.m_at);
    std::memcpy(buffer, f.m_bytes.data() + f.m_at, n);
    f.m_at += n;
    return static_cast<tmsize_t>(n);
  }
  static tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }
  static toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    CTiffInMemory& f = Of(handle);
    const uint64_t base = whence == SEEK_CUR ? f.m_at : whence == SEEK_END ? f.m_bytes.size() : 0;
    f.m_at = base + offset;
    return f.m_at;
  }
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t handle) { return Of(handle).m_bytes.size(); }
  static int Map(thandle_t handle, tdata_t* base, toff_t* size) {
    CTiffInMemory& f = Of(handle);
    // Read-only: libtiff never writes through the mapping it is given.
    *base = const_cast<uint8_t*>(f.m_bytes.data());
    *size = f.m_bytes.size();
    return 1;
  }
  static int NoMap(thandle_t, tdata_t*, toff_t*) { return 0; }
  static void Unmap(thandle_t, tdata_t, toff_t) {}
};

CTiffInMemory::CTiffInMemory(std::span<const uint8_t> bytes, bool mapped) : m_bytes(bytes) {
  using P = TiffMemoryProcedures;
  // "m" asks libtiff not to map; without it, it maps through Map.
  m_tif = TIFFClientOpen("tiff", mapped ? "r" : "rm", this, P::Read, P::Write, P::Seek, P::Close,
                         P::Size, mapped ? P::Map : P::NoMap, P::Unmap);
}

CTiffInMemory::~CTiffInMemory() {
  if (m_tif != nullptr) TIFFClose(m_tif);
}

}  // namespace lumiro
