// image_format.cc - image format detection by signature.
#include "io/image_format.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace lumiro {
namespace {

// Tells an input's format by trying signatures in a fixed order, the first match winning, and
// turns formats into names for messages. The prefix test checks the length before comparing, so
// short or empty input fails to match instead of being read past its end.
bool StartsWith(std::span<const uint8_t> bytes, std::string_view signature, size_t at = 0) {
  return bytes.size() >= at + signature.size() &&
         std::memcmp(bytes.data() + at, signature.data(), signature.size()) == 0;
}

}  // namespace

ImageFormat DetectImageFormat(std::span<const uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n"sv)) return ImageFormat::kPng;
  // The sv suffix counts the embedded zero byte; as a plain C string "MM\0*" would shrink to "MM"
  // and match far more.
  if (StartsWith(bytes, "II*\0"sv) || StartsWith(bytes, "MM\0*"sv) ||
      StartsWith(bytes, "II+\0"sv) || StartsWith(bytes, "MM\0+"sv)) {
    return ImageFormat::kTiff;
  }
  if (StartsWith(bytes, "\xff\xd8\xff"sv)) return ImageFormat::kJpeg;
  // The whitespace after the digit is required: "P5\n" passes, "P5x" does not.
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
      (bytes[2] == ' ' || bytes[2] == '\t' || bytes[2] == '\n' || bytes[2] == '\r')) {
    return ImageFormat::kPnm;
  }
  if (StartsWith(bytes, "GIF87a"sv) || StartsWith(bytes, "GIF89a"sv)) return ImageFormat::kGif;
  // Bytes 4 to 7 hold the RIFF size, which varies, so they are skipped.
  if (StartsWith(bytes, "RIFF"sv) && StartsWith(bytes, "WEBP"sv, 8)) return ImageFormat::kWebP;
  if (StartsWith(bytes, "BM"sv)) return ImageFormat::kBmp;
  // The whole marker must lie within these 1024 bytes, so it starts at offset 1019 at the latest.
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<size_t>(bytes.size(), 1024));
  if (head.find("%PDF-") != std::string_view::npos) return ImageFormat::kPdf;
  return ImageFormat::kUnknown;
}

const char* ImageFormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng: return "PNG";
    case ImageFormat::kTiff: return "TIFF";
    case ImageFormat::kJpeg: return "JPEG";
    case ImageFormat::kPnm: return "PNM";
    case ImageFormat::kGif: return "GIF";
    case ImageFormat::kWebP: return "WebP";
    case ImageFormat::kBmp: return "BMP";
    case ImageFormat::kPdf: return "PDF";
    case ImageFormat::kUnknown: break;
  }
  return "unknown";
}

const char* SupportedImageFormats() {
  // Written by hand: keep it in step with DetectImageFormat.
  return "PNG, TIFF, JPEG, PNM (PBM, PGM, PPM, PAM), GIF, WebP, BMP, PDF";
}

}  // namespace lumiro
