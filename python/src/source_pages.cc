// source_pages.cc - sources of the Python module to pages ready to be read.
#include "python/src/source_pages.h"

#include <cstdlib>
#include <fstream>
#include <new>

#include "image/gray_image.h"

namespace lumiro::python {
namespace {

// The page sizes are multiples of this once enlarged, as in the import.
constexpr int64_t kPageMultiple = 16;

// Bytes enough to tell the format and read a BMP's size.
constexpr size_t kHeadBytes = 26;

int32_t Int32At(std::span<const uint8_t> bytes, size_t at) {
  if (bytes.size() < at + 4) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) | uint32_t{bytes[at + 1]} << 8 |
                              uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24);
}

bool IsBitmap(std::span<const uint8_t> head) {
  return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

// `message` is "FILE: REASON" from the engine; the reason without the file.
std::string ReasonOf(const std::string& message, const std::string& file) {
  const std::string prefix = file + ": ";
  return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

DecodeFailure NotSupported(const std::string& name) {
  return DecodeFailure(name, "not an 8-bit BMP image, the format this build reads");
}

// The imported page, binarised, with the input image's size from the BMP
// header (the import's own size is the enlarged one).
SourcePage FromImport(ImportedPage&& image, std::span<const uint8_t> head,
                      const std::string& name) {
  SourcePage page;
  page.name = name;
  page.width = std::abs(Int32At(head, 18));
  page.height = std::abs(Int32At(head, 22));
  page.image = std::move(image);
  BinarisePage(page.image);
  return page;
}

}  // namespace

std::vector<SourcePage> PagesOfFile(const std::string& path) {
  std::vector<uint8_t> head(kHeadBytes);
  {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    // A file that cannot be opened is reported by the import, which says why.
    if (in.gcount() > 0 && !IsBitmap(head)) throw NotSupported(path);
  }
  ImportedPage image;
  std::string error;
  try {
    if (LoadPage(path, image, error) != 0) throw DecodeFailure(path, ReasonOf(error, path));
  } catch (const std::bad_alloc&) {
    throw DecodeFailure(path, "not enough memory to decode it");
  }
  std::vector<SourcePage> pages;
  pages.push_back(FromImport(std::move(image), head, path));
  return pages;
}

std::vector<SourcePage> PagesOfBytes(std::span<const uint8_t> bytes, const std::string& name) {
  if (bytes.empty()) throw DecodeFailure(name, "empty: no image");
  if (!IsBitmap(bytes)) throw NotSupported(name);
  ImportedPage image;
  std::string error;
  try {
    if (PreparePage(bytes, image, error) != 0) throw DecodeFailure(name, error);
  } catch (const std::bad_alloc&) {
    throw DecodeFailure(name, "not enough memory to decode it");
  }
  std::vector<SourcePage> pages;
  pages.push_back(FromImport(std::move(image), bytes.first(std::min(bytes.size(), kHeadBytes)),
                             name));
  return pages;
}

SourcePage PageOfGrey(const uint8_t* data, int64_t rows, int64_t cols, std::ptrdiff_t rowStride,
                      std::ptrdiff_t colStride, const std::string& name) {
  if (rows <= 0 || cols <= 0) throw DecodeFailure(name, "an empty page (no pixels)");
  const int64_t height = (rows + kPageMultiple - 1) / kPageMultiple * kPageMultiple;
  const int64_t width = (cols + kPageMultiple - 1) / kPageMultiple * kPageMultiple;
  if (height > kMaxPagePixels || width > kMaxPagePixels || height * width > kMaxPagePixels) {
    throw DecodeFailure(name, "too large: " + std::to_string(cols) + " x " +
                                  std::to_string(rows) + " pixels, more than the " +
                                  std::to_string(kMaxPagePixels) +
                                  " pixels of the largest page once enlarged");
  }
  SourcePage page;
  page.name = name;
  page.width = static_cast<int>(cols);
  page.height = static_cast<int>(rows);
  ImportedPage& image = page.image;
  image.height = static_cast<int>(height);
  image.width = static_cast<int>(width);
  image.grey.assign(static_cast<size_t>(height * width), 255);
  for (int64_t i = 0; i < rows; ++i) {
    const uint8_t* from = data + i * rowStride;
    uint8_t* to = image.grey.data() + i * width;
    for (int64_t j = 0; j < cols; ++j) to[j] = from[j * colStride];
  }
  image.threshold = ComputeThreshold(image.grey, image.height, image.width);
  BinarisePage(image);
  return page;
}

}  // namespace lumiro::python
