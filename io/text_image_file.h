// text_image_file.h - reading the text image file ("charx.txt").
//
// Format: line 1 the height H, line 2 the width W, each a decimal integer;
// then H x W hexadecimal grey levels, row 0 first, separated by any white
// space.  The reader follows the C library's formatted input: "%d" for the
// header numbers, the rest of each header line skipped up to and including
// its line feed but at most 31 characters, and "%x" for every value (either
// case, optional sign, optional 0x prefix).  Values are not range-checked.
//
// The parser is a single hand-written pass over the file held in memory: a
// 2480 x 3508 page is 26 MB of text, far too much for a formatted-input call
// per value.
//
// What a hostile file can cost is bounded: a page above kMaxPagePixels is
// refused from its header, before any value is read, and a file above
// kMaxTextImageBytes (or one that is not a regular file, such as a pipe or a
// device that never ends) is refused before it is read.
#ifndef LUMIRO_IO_TEXT_IMAGE_FILE_H
#define LUMIRO_IO_TEXT_IMAGE_FILE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/grey_image.h"

namespace lumiro {

// The longest text image file read: four characters a value on the largest
// page (the import writes three) and a mebibyte for the header and line ends.
inline constexpr int64_t kMaxTextImageBytes = 4 * kMaxPagePixels + (int64_t{1} << 20);

struct TextImage {
  int height = 0;
  int width = 0;
  std::vector<int32_t> pixels;  // row-major, height x width
};

enum class TextImageStatus {
  kOk,
  kCannotOpen,     // the file could not be opened or read, or is no regular file
  kInvalidHeight,  // "Invalid height on line 1 of file"
  kInvalidWidth,   // "Invalid width on line 2 of file"
  kBadValue,       // "Error reading file at (%d,%d)\n"
  kTooLarge,       // a page above kMaxPagePixels, a file above kMaxTextImageBytes
};

struct TextImageResult {
  TextImageStatus status = TextImageStatus::kOk;
  std::string message;  // the user's message for a rejected file, else empty
  int errorRow = -1;    // position of the first value that could not be read
  int errorCol = -1;
};

// Parses the whole text of a text image file into `image`.  On a rejection
// `image` is left empty and the result carries the message.  A header whose
// height x width exceeds kMaxPagePixels is refused (kTooLarge) before any
// value is read; below that, memory grows with the values actually present,
// never with the header's claim alone.
TextImageResult ParseTextImage(std::string_view text, TextImage& image);

// Reads and parses the file at `path`.  kCannotOpen when it cannot be opened
// or read or is not a regular file (a directory, a pipe, a device), kTooLarge
// when it is longer than kMaxTextImageBytes; the message then names the file
// and the reason.
TextImageResult ReadTextImage(const std::string& path, TextImage& image);

// Writes the text image file in the import's exact format ("%d\n" header
// lines, "00 " for values below `threshold`, "FF " otherwise, "\n" after each
// row) from a row-major byte matrix.  Returns the text.
std::string FormatTextImage(const uint8_t* grey, int height, int width, int threshold);

// The length in bytes of that text for a height x width page (both >= 0).
size_t TextImageTextSize(int height, int width);

// Writes the same text into `out`, which must hold exactly
// TextImageTextSize(height, width) bytes; `grey` holds height x width bytes.
void FormatTextImageInto(std::span<const uint8_t> grey, int height, int width, int threshold,
                         std::span<char> out);

// The two header lines alone ("%d\n%d\n").
std::string FormatTextImageHeader(int height, int width);

// The pixel-row lines alone, for writing a page in pieces: `rows` holds whole
// rows of `width` (>= 1) bytes, `out` exactly (rows.size() / width) x
// (3 x width + 1) bytes.  One tight pass with a table lookup per pixel and
// one store per two pixels, for pages of tens of megabytes of text.
void FormatTextImageRows(std::span<const uint8_t> rows, int width, int threshold,
                         std::span<char> out);

}  // namespace lumiro

#endif  // LUMIRO_IO_TEXT_IMAGE_FILE_H
