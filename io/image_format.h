// image_format.h - which image format a file holds, told from its first
// bytes (its signature), never from its name.
#ifndef LUMIRO_IO_IMAGE_FORMAT_H
#define LUMIRO_IO_IMAGE_FORMAT_H

#include <cstdint>
#include <span>

namespace lumiro {

enum class ImageFormat { kUnknown, kPng, kTiff, kJpeg, kPnm, kGif, kWebP, kBmp, kPdf };

// The format whose signature `bytes` starts with: PNG, TIFF (classic or
// BigTIFF, either byte order), JPEG, PNM (P1 to P7), GIF (87a, 89a), WebP
// (RIFF....WEBP), BMP ("BM"), PDF ("%PDF-" within the first 1024 bytes, as
// PDF readers allow).  kUnknown for anything else, an empty input included.
ImageFormat DetectImageFormat(std::span<const uint8_t> bytes);

// The format's name as users know it ("PNG", "TIFF", ...).
const char* ImageFormatName(ImageFormat format);

// The formats that can be read, for messages: "PNG, TIFF, ...".
const char* SupportedImageFormats();

}  // namespace lumiro

#endif  // LUMIRO_IO_IMAGE_FORMAT_H
