// tiff_strips.cc - grey TIFF strips decoded by libtiff (TIFFReadEncodedStrip)
// into their rows of the page, claimed a few at a time by each thread from a
// shared counter, every thread with a handle of its own, its levels counted
// as each strip is made.
#include "io/tiff_strips.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "io/tiff_memory.h"

namespace lumiro {
namespace {

// Strips a thread claims at once: enough that the claiming costs nothing,
// few enough that the threads end together.
constexpr uint32_t kStripsAClaim = 8;

// A handle on the page at `directory`, when its page is of the kind read
// here; its size and strips then in the outputs.
bool OpenPage(const CTiffInMemory& file, uint64_t directory, uint32_t& width, uint32_t& height,
              uint32_t& rowsPerStrip) {
  TIFF* tif = file.Get();
  if (tif == nullptr || TIFFSetSubDirectory(tif, directory) != 1 || TIFFIsTiled(tif)) return false;
  uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, orientation = ORIENTATION_TOPLEFT;
  uint16_t format = SAMPLEFORMAT_UINT, extra = 0;
  uint16_t* extraTypes = nullptr;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1 ||
      TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) != 1 ||
      TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) != 1 ||
      TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 ||
      TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression) != 1 ||
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) != 1) {
    return false;
  }
  TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  const bool compressionRead = compression == COMPRESSION_NONE || compression == COMPRESSION_LZW ||
                               compression == COMPRESSION_ADOBE_DEFLATE ||
                               compression == COMPRESSION_DEFLATE ||
                               compression == COMPRESSION_PACKBITS;
  if (bits != 8 || samples != 1 || extra != 0 || photometric != PHOTOMETRIC_MINISBLACK ||
      format != SAMPLEFORMAT_UINT || orientation != ORIENTATION_TOPLEFT || !compressionRead ||
      width == 0 || height == 0) {
    return false;
  }
  rowsPerStrip = std::min(rowsPerStrip, height);
  return rowsPerStrip > 0 && TIFFScanlineSize64(tif) == static_cast<int64_t>(width) &&
         TIFFNumberOfStrips(tif) == (height + rowsPerStrip - 1) / rowsPerStrip;
}

// The shared state of one page's decoding.
struct StripWork {
  const std::span<const uint8_t> bytes;
  const uint64_t directory;
  const uint32_t width, height, rowsPerStrip, strips;
  uint8_t* const grey;
  std::atomic<uint32_t> next{0};
  std::atomic<bool> failed{false};
};

// One thread's part: strips claimed until none is left, each decoded into
// its rows; their levels counted into `levels`.  False when a strip fails
// (then every thread stops at its next claim).
bool DecodeStrips(StripWork& work, const CTiffInMemory* opened, CLevelCounter& levels) {
  CTiffInMemory own(work.bytes, true);
  const CTiffInMemory& file = opened != nullptr ? *opened : own;
  uint32_t w = 0, h = 0, rows = 0;
  if (opened == nullptr && (!OpenPage(file, work.directory, w, h, rows) || w != work.width ||
                            h != work.height || rows != work.rowsPerStrip)) {
    work.failed.store(true, std::memory_order_relaxed);
    return false;
  }
  const size_t stripBytes = size_t{work.rowsPerStrip} * work.width;
  while (!work.failed.load(std::memory_order_relaxed)) {
    const uint32_t first = work.next.fetch_add(kStripsAClaim, std::memory_order_relaxed);
    if (first >= work.strips) return true;
    const uint32_t last = std::min(work.strips, first + kStripsAClaim);
    for (uint32_t s = first; s < last; ++s) {
      const size_t top = size_t{s} * work.rowsPerStrip;
      const size_t n = std::min<size_t>(stripBytes, (work.height - top) * work.width);
      uint8_t* rows = work.grey + top * work.width;
      if (TIFFReadEncodedStrip(file.Get(), s, rows, static_cast<tmsize_t>(n)) !=
          static_cast<tmsize_t>(n)) {
        work.failed.store(true, std::memory_order_relaxed);
        return false;
      }
      levels.Add({rows, n});
    }
  }
  return false;
}

}  // namespace

bool ReadTiffStripsDirectly(std::span<const uint8_t> bytes, uint64_t directory, GreyPage& page,
                            int threads) {
  const CTiffInMemory file(bytes, true);
  uint32_t w = 0, h = 0, rowsPerStrip = 0;
  if (!OpenPage(file, directory, w, h, rowsPerStrip)) return false;
  std::vector<uint8_t> grey = GreyPageBuffer(w, h);
  StripWork work{bytes, directory, w, h, rowsPerStrip, (h + rowsPerStrip - 1) / rowsPerStrip,
                 grey.data()};
  const uint32_t helpers = static_cast<uint32_t>(std::clamp(
      std::min<int64_t>(threads, work.strips / (2 * kStripsAClaim)), int64_t{1}, int64_t{64})) - 1;
  std::vector<CLevelCounter> levels(helpers + 1);
  std::vector<std::thread> others;
  for (uint32_t t = 0; t < helpers; ++t) {
    try {
      others.emplace_back([&work, &levels, t] { DecodeStrips(work, nullptr, levels[t + 1]); });
    } catch (const std::system_error&) {
      break;  // fewer threads: the strips are claimed all the same
    }
  }
  DecodeStrips(work, &file, levels[0]);
  for (std::thread& t : others) t.join();
  if (work.failed.load(std::memory_order_relaxed)) return false;
  std::array<uint64_t, 256> counted{};
  for (const CLevelCounter& c : levels) {
    const std::array<uint64_t, 256> part = c.Histogram();
    for (size_t v = 0; v < 256; ++v) counted[v] += part[v];
  }
  page.width = static_cast<int>(w);
  page.height = static_cast<int>(h);
  page.grey = std::move(grey);
  page.levels = counted;
  return true;
}

}  // namespace lumiro
