// colour_samples.cc - a colour page read again by Leptonica, in RGB.
#include "io/colour_samples.h"

#include <allheaders.h>

#include <memory>
#include <string>

#include "image/quiet_leptonica.h"
#include "image/grey_image.h"
#include "io/image_format.h"
#include "io/page_header.h"
#include "io/pix_grey.h"

namespace lumiro {
namespace {

PixPtr ReadPage(std::span<const uint8_t> file, ImageFormat format, size_t index) {
  const l_uint8* data = file.data();
  const size_t size = file.size();
  switch (format) {
    case ImageFormat::kPng: return PixPtr(index == 0 ? pixReadMemPng(data, size) : nullptr);
    case ImageFormat::kGif: return PixPtr(index == 0 ? pixReadMemGif(data, size) : nullptr);
    case ImageFormat::kWebP: return PixPtr(index == 0 ? pixReadMemWebP(data, size) : nullptr);
    case ImageFormat::kBmp: return PixPtr(index == 0 ? pixReadMemBmp(data, size) : nullptr);
    case ImageFormat::kPnm: return PixPtr(index == 0 ? pixReadMemPnm(data, size) : nullptr);
    case ImageFormat::kTiff: {
      size_t offset = 0;
      for (size_t k = 0;; ++k) {
        PixPtr pix(pixReadMemFromMultipageTiff(data, size, &offset));
        if (!pix || k == index) {
          LayTiffAlphaOnWhite(pix.get());
          return pix;
        }
        if (offset == 0) return nullptr;
      }
    }
    default: return nullptr;
  }
}

}  // namespace

std::vector<uint8_t> ColourSamples(std::span<const uint8_t> file, size_t index, int width,
                                   int height) {
  const ImageFormat format = DetectImageFormat(file);
  if (format == ImageFormat::kJpeg || format == ImageFormat::kPdf || width <= 0 || height <= 0)
    return {};
  // The file is read again here, perhaps after another program rewrote
  // it: Leptonica reads it only when its header gives the page decoded,
  // whose size was checked, so that it never allocates for one unchecked.
  std::vector<PageHeader> headers;
  std::string problem;
  if (ReadPageHeaders(file, format, headers, problem) != 0 || index >= headers.size() ||
      headers[index].width != width || headers[index].height != height ||
      headers[index].decodedPixels > kMaxPagePixels) {
    return {};
  }
  SilenceLeptonica();
  PixPtr pix = ReadPage(file, format, index);
  if (!pix || pixGetWidth(pix.get()) != width || pixGetHeight(pix.get()) != height) return {};
  // Only colour is worth keeping: a grey page is embedded from its levels.
  PIXCMAP* cmap = pixGetColormap(pix.get());
  l_int32 coloured = 0;
  if (cmap != nullptr) {
    if (pixcmapHasColor(cmap, &coloured) != 0 || coloured == 0) return {};
  } else if (pixGetDepth(pix.get()) != 32) {
    return {};
  }
  PixPtr rgb(pixConvertTo32(pix.get()));
  if (rgb && pixGetSpp(pix.get()) == 4) rgb.reset(pixAlphaBlendUniform(rgb.get(), 0xffffff00));
  if (!rgb) return {};
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  bool any = cmap != nullptr;
  const l_uint32* data = pixGetData(rgb.get());
  const int wpl = pixGetWpl(rgb.get());
  uint8_t* to = out.data();
  for (int r = 0; r < height; ++r) {
    const l_uint32* line = data + static_cast<ptrdiff_t>(r) * wpl;
    for (int c = 0; c < width; ++c) {
      l_int32 red = 0, green = 0, blue = 0;
      extractRGBValues(line[c], &red, &green, &blue);
      any = any || red != green || green != blue;
      *to++ = static_cast<uint8_t>(red);
      *to++ = static_cast<uint8_t>(green);
      *to++ = static_cast<uint8_t>(blue);
    }
  }
  if (!any) return {};  // a colour file of grey pixels
  return out;
}

}  // namespace lumiro
