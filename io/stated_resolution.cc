// stated_resolution.cc - a file's stated resolution through Leptonica's
// header readers.
#include "io/stated_resolution.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "io/image_format.h"

namespace lumiro {
namespace {

// Resolutions a scan may state; anything else is taken as unstated.
constexpr int kLeastDpi = 10, kMostDpi = 4800;
// Enough of a PNG or JPEG to hold the chunks before its image data.
constexpr size_t kHeadBytes = 256 * 1024;
constexpr size_t kMostBytes = size_t{1} << 30;

// Both bounds count as valid. Zero stands for unstated throughout, so a reader's own 0 and an
// absurd value come out alike.
int Sane(int dpi) { return dpi >= kLeastDpi && dpi <= kMostDpi ? dpi : 0; }

// Runs `read` on the bytes as a read-only stream.
template <typename Read>
int FromStream(std::span<const uint8_t> file, Read read) {
  // The cast only satisfies fmemopen's signature: a stream opened "rb" never writes to the buffer.
  // The bytes stay the caller's and must last until fclose.
  std::FILE* f = fmemopen(const_cast<uint8_t*>(file.data()), file.size(), "rb");
  if (f == nullptr) return 0;
  l_int32 x = 0, y = 0;
  // The readers return both axes, but only the horizontal value is used.
  const bool ok = read(f, &x, &y);
  std::fclose(f);
  return ok ? Sane(x) : 0;
}

}  // namespace

int StatedResolution(std::span<const uint8_t> file) {
  if (file.empty()) return 0;
  switch (DetectImageFormat(file)) {
    case ImageFormat::kPng:
      return FromStream(file, [](std::FILE* f, l_int32* x, l_int32* y) {
        return fgetPngResolution(f, x, y) == 0;
      });
    case ImageFormat::kJpeg: {
      l_int32 x = 0, y = 0;
      return readResolutionMemJpeg(file.data(), file.size(), &x, &y) == 0 ? Sane(x) : 0;
    }
    case ImageFormat::kTiff:
      return FromStream(file, [](std::FILE* f, l_int32* x, l_int32* y) {
        return getTiffResolution(f, x, y) == 0;
      });
    case ImageFormat::kBmp: {
      // The horizontal pixels per metre fill bytes 38 to 41, low byte first, so 42 bytes are the
      // least that can be read.
      if (file.size() < 42) return 0;
      const int32_t perMetre = static_cast<int32_t>(
          static_cast<uint32_t>(file[38]) | uint32_t{file[39]} << 8 | uint32_t{file[40]} << 16 |
          uint32_t{file[41]} << 24);
      // Bytes 23 2E 00 00 (hex) give 11811 per metre, times 0.0254 is 299.9994, rounded to 300. A
      // negative value falls to 0 in Sane.
      return Sane(static_cast<int>(std::lround(perMetre * 0.0254)));
    }
    default: return 0;
  }
}

int StatedResolutionOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::vector<uint8_t> bytes(kHeadBytes);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  // A TIFF's directory may lie anywhere in the file, so its start is not enough. A shorter read
  // than kHeadBytes already holds the whole file.
  if (DetectImageFormat(bytes) == ImageFormat::kTiff && bytes.size() == kHeadBytes) {
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, which must be caught before the size is cast to unsigned.
    if (size < 0 || static_cast<uint64_t>(size) > kMostBytes) return 0;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return 0;
  }
  return StatedResolution(bytes);
}

}  // namespace lumiro
