// source_pages.cc - sources of the Python module to pages ready to be read.
#include "python/src/source_pages.h"

#include <cstdlib>
#include <fstream>
#include <new>

#include "image/gray_image.h"
#include "io/decode.h"
#include "io/grey_page.h"
#include "io/image_format.h"
#include "output/stated_resolution.h"

namespace lumiro::python {
namespace {

// Bytes enough to tell an 8-bit uncompressed BMP from its header: the
// signature, the size, the bit count and the compression.
constexpr size_t kHeadBytes = 34;

int32_t Int32At(std::span<const uint8_t> bytes, size_t at) {
  if (bytes.size() < at + 4) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) | uint32_t{bytes[at + 1]} << 8 |
                              uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24);
}

// The header of an uncompressed 8-bit BMP: the byte-exact import reads the
// file (and says what is wrong with a damaged one), every other file goes to
// the decoders.  Paths and bytes are told apart alike.
bool HasEightBitBmpHeader(std::span<const uint8_t> head) {
  return head.size() >= kHeadBytes && head[0] == 'B' && head[1] == 'M' &&
         (head[28] | head[29] << 8) == 8 && Int32At(head, 30) == 0;
}

// `message` is "FILE: REASON" from the engine; the reason without the file.
std::string ReasonOf(const std::string& message, const std::string& file) {
  const std::string prefix = file + ": ";
  return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

// The imported page, binarised, with the input image's size from the BMP
// header (the import's own size is the enlarged one).
std::vector<SourcePage> FromImport(ImportedPage&& image, std::span<const uint8_t> head,
                                   const std::string& name) {
  SourcePage page;
  page.name = name;
  page.width = std::abs(Int32At(head, 18));
  page.height = std::abs(Int32At(head, 22));
  page.image = std::move(image);
  BinarisePage(page.image);
  std::vector<SourcePage> pages;
  pages.push_back(std::move(page));
  return pages;
}

// A decoded page prepared as the import prepares a BMP's, and binarised.
SourcePage FromGrey(GreyPage&& grey, int number) {
  SourcePage page;
  page.name = grey.name;
  page.number = number;
  page.width = grey.width;
  page.height = grey.height;
  page.image = PrepareGreyPage(std::move(grey));
  BinarisePage(page.image);
  return page;
}

std::vector<SourcePage> FromDecoded(DecodeResult&& decoded, const std::string& name, int dpi) {
  if (decoded.status != DecodeStatus::kOk) throw DecodeFailure(name, ReasonOf(decoded.error, name));
  std::vector<SourcePage> pages;
  int number = 1;
  for (GreyPage& grey : decoded.pages) {
    if (!grey.failure.empty()) throw DecodeFailure(name, grey.failure);
    const int rendered = grey.dpi;  // a PDF page's
    pages.push_back(FromGrey(std::move(grey), number++));
    pages.back().dpi = rendered > 0 ? rendered : dpi;
  }
  return pages;
}

DecodeFailure OutOfMemory(const std::string& name) {
  return DecodeFailure(name, "not enough memory to decode it");
}

DecodeOptions WithDpi(int dpi) {
  DecodeOptions options;
  options.dpi = dpi;
  return options;
}

}  // namespace

std::vector<SourcePage> PagesOfFile(const std::string& path, int dpi) {
  std::vector<uint8_t> head(kHeadBytes);
  {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
  }
  try {
    if (!HasEightBitBmpHeader(head)) {
      const int stated =
          DetectImageFormat(head) == ImageFormat::kPdf ? 0 : StatedResolutionOfFile(path);
      return FromDecoded(DecodeFile(path, WithDpi(dpi)), path, stated);
    }
    ImportedPage image;
    std::string error;
    if (LoadPage(path, image, error) != 0) throw DecodeFailure(path, ReasonOf(error, path));
    std::vector<SourcePage> pages = FromImport(std::move(image), head, path);
    pages.front().dpi = StatedResolutionOfFile(path);
    return pages;
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(path);
  }
}

std::vector<SourcePage> PagesOfBytes(std::span<const uint8_t> bytes, const std::string& name,
                                     int dpi) {
  if (bytes.empty()) throw DecodeFailure(name, "empty: no image");
  try {
    const int stated =
        DetectImageFormat(bytes) == ImageFormat::kPdf ? 0 : StatedResolution(bytes);
    if (!HasEightBitBmpHeader(bytes))
      return FromDecoded(DecodeBytes(bytes, name, WithDpi(dpi)), name, stated);
    ImportedPage image;
    std::string error;
    if (PreparePage(bytes, image, error) != 0) throw DecodeFailure(name, error);
    std::vector<SourcePage> pages =
        FromImport(std::move(image), bytes.first(std::min(bytes.size(), kHeadBytes)), name);
    pages.front().dpi = stated;
    return pages;
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(name);
  }
}

SourcePage PageOfGrey(const uint8_t* data, int64_t rows, int64_t cols, std::ptrdiff_t rowStride,
                      std::ptrdiff_t colStride, const std::string& name) {
  if (rows <= 0 || cols <= 0) throw DecodeFailure(name, "an empty page (no pixels)");
  if (PaddedToPageMultiple(rows) * PaddedToPageMultiple(cols) > kMaxPagePixels) {
    throw DecodeFailure(name, "too large: " + std::to_string(cols) + " x " +
                                  std::to_string(rows) + " pixels, more than the " +
                                  std::to_string(kMaxPagePixels) +
                                  " pixels of the largest page once enlarged");
  }
  try {
    GreyPage grey;
    grey.name = name;
    grey.width = static_cast<int>(cols);
    grey.height = static_cast<int>(rows);
    grey.grey.resize(static_cast<size_t>(rows * cols));
    for (int64_t i = 0; i < rows; ++i) {
      const uint8_t* from = data + i * rowStride;
      uint8_t* to = grey.grey.data() + i * cols;
      for (int64_t j = 0; j < cols; ++j) to[j] = from[j * colStride];
    }
    return FromGrey(std::move(grey), 1);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(name);
  }
}

}  // namespace lumiro::python
