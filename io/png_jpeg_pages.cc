// png_jpeg_pages.cc - libpng's simplified reader and libjpeg's scanline
// reader, both from memory, both silent.
#include "io/png_jpeg_pages.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <algorithm>
#include <cstring>
#include <vector>

#include "image/huge_pages.h"
#include "io/grey_page.h"
#include "io/page_limit.h"
#include "io/pix_grey.h"
#include "io/png_direct.h"

namespace lumiro {
namespace {

// Frees libpng's reading state unless the reading completed.
struct PngImage {
  // Zeroed, so that freeing it before any reading has begun finds nothing to release.
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  // A copy would share libpng's state and free it a second time.
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

// A progressive JPEG has a few dozen scans at the most (libjpeg's own
// progressions have 6 to 10); every scan costs a pass over the whole
// image, so that thousands of empty ones keep a small file decoding for a
// minute.  Past this many the file is refused, as djpeg -maxscans does
// (500 is the limit libjpeg-turbo advises for untrusted files).
constexpr int kMaxJpegScans = 500;

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool tooManyScans = false;
  char message[JMSG_LENGTH_MAX];
  // The first output row once libjpeg found the data at its end (-1 while
  // it has not), and the first other warning's text.
  int64_t endRow = -1;
  std::string warning;
};

// Replaces libjpeg's default handler, which ends the process. libjpeg does not expect this call to
// return, so it stores the message and jumps back into ReadJpeg.
[[noreturn]] void JpegFail(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// libjpeg's warnings arrive here and are dropped; data that only causes warnings still yields a
// page.
void JpegIgnore(j_common_ptr) {}

// libjpeg's progress monitor, called as it consumes the input: the scans
// are counted and too many end the decoding.
void JpegProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMaxJpegScans) return;
  auto* error = reinterpret_cast<JpegError*>(info->err);
  error->tooManyScans = true;
  std::longjmp(error->jump, 1);
}

// libjpeg's messages: a warning (level -1) says the data is damaged; the
// end of the data reached early makes libjpeg go on with empty blocks,
// from the row it was decoding.
void JpegWarning(j_common_ptr info, int level) {
  if (level != -1) return;
  auto* error = reinterpret_cast<JpegError*>(info->err);
  if (error->manager.msg_code == JWRN_JPEG_EOF) {
    if (error->endRow < 0 && info->is_decompressor)
      error->endRow = reinterpret_cast<j_decompress_ptr>(info)->output_scanline;
  } else if (error->warning.empty()) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    error->warning = text;
  }
}

// The decoding proper, in a frame holding nothing with a destructor, which
// libjpeg's errors leave through longjmp.  `grey` is the caller's.
DecodeStatus ReadJpeg(jpeg_decompress_struct& info, JpegError& error,
                      std::span<const uint8_t> bytes, int64_t bound, int& width, int& height,
                      std::vector<uint8_t>* grey, std::vector<uint8_t>* row, CLevelCounter* levels,
                      std::string* problem) {
  if (setjmp(error.jump) != 0) {
    if (error.tooManyScans) {
      *problem = "too many scans: more than " + std::to_string(kMaxJpegScans) +
                 " (a progressive JPEG has a few dozen at the most)";
      return DecodeStatus::kTooLarge;
    }
    *problem = std::string("cannot be decoded as JPEG: ") + error.message;
    return DecodeStatus::kCorrupt;
  }
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const DecodeStatus size = CheckPageSize(info.image_width, info.image_height, bound, *problem);
  if (size != DecodeStatus::kOk) return size;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  const size_t w = info.output_width, h = info.output_height;
  if (CheckPageSize(static_cast<int64_t>(w), static_cast<int64_t>(h), bound, *problem) !=
      DecodeStatus::kOk) {
    *problem = "JPEG output size differs from its header";
    return DecodeStatus::kCorrupt;
  }
  *grey = GreyPageBuffer(w, h);
  row->resize(w * static_cast<size_t>(info.output_components));
  const bool inverted = info.saw_Adobe_marker;
  while (info.output_scanline < h) {
    const size_t r = info.output_scanline;
    JSAMPROW target = cmyk ? row->data() : grey->data() + r * w;
    if (jpeg_read_scanlines(&info, &target, 1) != 1) break;
    uint8_t* dst = grey->data() + r * w;
    for (size_t c = 0; cmyk && c < w; ++c) {
      const uint8_t* p = row->data() + 4 * c;
      unsigned v[4] = {p[0], p[1], p[2], p[3]};
      if (!inverted) {
        for (unsigned& x : v) x = 255 - x;
      }
      // Inverted inks: each channel's light times the black's light.
      dst[c] = Luminance(v[0] * v[3] / 255, v[1] * v[3] / 255, v[2] * v[3] / 255);
    }
    levels->Add({dst, w});
  }
  if (error.endRow >= 0 && !info.progressive_mode) {
    // The rows libjpeg made up after the data ended are left white.
    const size_t end = std::min(static_cast<size_t>(error.endRow), h);
    std::fill(grey->begin() + static_cast<std::ptrdiff_t>(end * w),
              grey->begin() + static_cast<std::ptrdiff_t>(h * w), uint8_t{255});
    *levels = CLevelCounter{};
    levels->Add({grey->data(), h * w});
  }
  jpeg_finish_decompress(&info);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return DecodeStatus::kOk;
}

}  // namespace

int ReadPngSize(std::span<const uint8_t> bytes, int64_t& width, int64_t& height,
                std::string& problem) {
  // 24 bytes cover the signature (8), the chunk's length and type (4 each), and the width and
  // height (4 each).
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    problem = "unreadable PNG header";
    return -1;
  }
  // Widened to 64 bits before shifting, so a top byte of 0x80 or more does not turn the size
  // negative.
  const auto u32 = [&](size_t at) {
    return (int64_t{bytes[at]} << 24) | (int64_t{bytes[at + 1]} << 16) |
           (int64_t{bytes[at + 2]} << 8) | int64_t{bytes[at + 3]};
  };
  width = u32(16);
  height = u32(20);
  return 0;
}

int ReadJpegSize(std::span<const uint8_t> bytes, int64_t& width, int64_t& height,
                 std::string& problem) {
  size_t at = 2;  // after the start-of-image marker
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xff) break;
    const uint8_t marker = bytes[at + 1];
    // Any number of 0xff bytes may pad a marker; stepping by one leaves `at` on the last of them.
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    const size_t length = (size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    // 0xc4, 0xc8 and 0xcc lie in the frame range but are not frame headers.
    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                       marker != 0xcc;
    if (frame) {
      // The marker and length take 4 bytes, the sample precision 1, then height and width 2 each,
      // height first.
      if (at + 9 > bytes.size()) break;
      height = (int64_t{bytes[at + 5]} << 8) | bytes[at + 6];
      width = (int64_t{bytes[at + 7]} << 8) | bytes[at + 8];
      return 0;
    }
    if (marker == 0xda || marker == 0xd9 || length < 2) break;  // scan data or the end first
    // The length counts its own two bytes but not the marker: a segment of length 16 at offset 2
    // puts the next at 20. A length below 2 has already stopped the walk.
    at += 2 + length;
  }
  problem = "unreadable JPEG header";
  return -1;
}

DecodeStatus DecodePngPage(std::span<const uint8_t> bytes, int64_t bound, GreyPage& page,
                           std::string& problem) {
  PngImage png;
  if (png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()) == 0) {
    problem = std::string("cannot be decoded as PNG: ") + png.image.message;
    return DecodeStatus::kCorrupt;
  }
  const DecodeStatus size = CheckPageSize(png.image.width, png.image.height, bound, problem);
  if (size != DecodeStatus::kOk) return size;
  if (ReadPngDirectly(bytes, page, bound)) return DecodeStatus::kOk;
  const bool plainGrey =
      (png.image.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA)) == 0;
  page.colour = (png.image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  const size_t w = png.image.width, h = png.image.height;
  CLevelCounter levels;
  if ((png.image.format & PNG_FORMAT_FLAG_LINEAR) != 0) {
    // 16 bits a sample: libpng's 8-bit output would take them for linear
    // light and encode them anew; they are read as they stand (linear
    // output keeps them), each level its high byte, as the TIFF road does.
    png.image.format = plainGrey ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_LINEAR_RGB_ALPHA;
    std::vector<uint16_t> wide(PNG_IMAGE_SIZE(png.image) / 2);
    if (png_image_finish_read(&png.image, nullptr, wide.data(), 0, nullptr) == 0) {
      problem = std::string("cannot be decoded as PNG: ") + png.image.message;
      return DecodeStatus::kCorrupt;
    }
    std::vector<uint8_t> grey = GreyPageBuffer(w, h);
    for (size_t i = 0; i < w * h; ++i) {
      if (plainGrey) {
        grey[i] = static_cast<uint8_t>(wide[i] >> 8);
        continue;
      }
      // Linear colour comes with its alpha multiplied in: on white paper,
      // each sample gains the paper's share.
      const uint16_t* p = wide.data() + 4 * i;
      const unsigned paper = 65535u - p[3];
      grey[i] = Luminance(static_cast<uint8_t>((p[0] + paper) >> 8),
                          static_cast<uint8_t>((p[1] + paper) >> 8),
                          static_cast<uint8_t>((p[2] + paper) >> 8));
    }
    levels.Add(grey);
    page.width = static_cast<int>(w);
    page.height = static_cast<int>(h);
    page.grey = std::move(grey);
    page.levels = levels.Histogram();
    return DecodeStatus::kOk;
  }
  png.image.format = plainGrey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels =
      plainGrey ? GreyPageBuffer(w, h) : HugePageBuffer(PNG_IMAGE_SIZE(png.image));
  if (png_image_finish_read(&png.image, nullptr, pixels.data(), 0, nullptr) == 0) {
    problem = std::string("cannot be decoded as PNG: ") + png.image.message;
    return DecodeStatus::kCorrupt;
  }
  if (!plainGrey) {
    // RGBA to grey on white paper, into a buffer of the grey levels' own
    // size (and the enlarging's room), a quarter of the RGBA one; opaque
    // pixels, nearly all, are their luminance.
    std::vector<uint8_t> grey = GreyPageBuffer(w, h);
    for (size_t r = 0; r < h; ++r) {
      const uint8_t* __restrict p = pixels.data() + 4 * w * r;
      uint8_t* __restrict out = grey.data() + w * r;
      for (size_t c = 0; c < w; ++c, p += 4) {
        const unsigned lum = Luminance(p[0], p[1], p[2]), a = p[3];
        out[c] = static_cast<uint8_t>(a == 255 ? lum : (lum * a + 255 * (255 - a) + 127) / 255);
      }
      levels.Add({out, w});
    }
    pixels.swap(grey);
  } else {
    levels.Add(pixels);
  }
  page.width = static_cast<int>(w);
  page.height = static_cast<int>(h);
  page.grey = std::move(pixels);
  page.levels = levels.Histogram();
  return DecodeStatus::kOk;
}

DecodeStatus DecodeJpegPage(std::span<const uint8_t> bytes, int64_t bound, GreyPage& page,
                            std::string& problem) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.output_message = JpegIgnore;
  error.manager.emit_message = JpegWarning;
  jpeg_create_decompress(&info);
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegProgress;
  info.progress = &progress;
  std::vector<uint8_t> grey, row;
  CLevelCounter levels;  // each row's, as it is read (a page cut short counts fewer)
  int width = 0, height = 0;
  const DecodeStatus status =
      ReadJpeg(info, error, bytes, bound, width, height, &grey, &row, &levels, &problem);
  jpeg_destroy_decompress(&info);
  if (status != DecodeStatus::kOk) return status;
  page.width = width;
  page.height = height;
  page.grey = std::move(grey);
  page.levels = levels.Histogram();
  if (error.endRow >= 0 && info.progressive_mode) {
    page.damage = "the JPEG data ends early: the image lacks its finer detail";
  } else if (error.endRow >= 0) {
    const int64_t from = std::min<int64_t>(error.endRow, height);
    page.damage = "the JPEG data ends early: rows " + std::to_string(from + 1) + " to " +
                  std::to_string(height) + " of " + std::to_string(height) +
                  " are missing (left white)";
  } else if (!error.warning.empty()) {
    page.damage = "damaged JPEG data (" + error.warning + ")";
  }
  return DecodeStatus::kOk;
}

}  // namespace lumiro
