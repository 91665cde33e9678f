// source_pages.cc - sources of the Python module to pages ready to be read,
// by the one road from an input to its pages (io/input_pages.h).
#include "python/src/source_pages.h"

#include <fstream>
#include <new>

#include "image/grey_image.h"
#include "io/decode.h"
#include "io/grey_page.h"

namespace lumiro::python {
namespace {

// `message` is "FILE: REASON" from the engine; the reason without the file.
std::string ReasonOf(const std::string& message, const std::string& file) {
  const std::string prefix = file + ": ";
  return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

// Image files alone: a source in no image format is refused as the
// decoders refuse it.  Every page says the resolution its file states.
InputSettings ImagesAt(int dpi) {
  InputSettings settings;
  settings.textImages = false;
  settings.notAnImage = false;
  settings.findResolution = true;
  settings.dpi = dpi;
  return settings;
}

// The pages, or the failure of the source or of one of its pages.
std::vector<InputPage> PagesOrFailure(InputPages&& input, const std::string& name) {
  if (input.failure != InputPages::Failure::kNone)
    throw DecodeFailure(name, ReasonOf(input.message, name));
  for (const InputPage& page : input.pages)
    if (!page.failure.empty()) throw DecodeFailure(name, page.failure);
  return std::move(input.pages);
}

}  // namespace

std::vector<InputPage> PagesOfFile(const std::string& path, int dpi) {
  // The head is read here, quietly: a file that cannot be read is named by
  // the decoders, with their reason.
  std::vector<uint8_t> head(kSniffBytes);
  {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
  }
  return PagesOrFailure(ReadInputPages(path, path, head, ImagesAt(dpi)), path);
}

std::vector<InputPage> PagesOfBytes(std::span<const uint8_t> bytes, const std::string& name,
                                     int dpi) {
  if (bytes.empty()) throw DecodeFailure(name, "empty: no image");
  return PagesOrFailure(ReadInputPages(name, bytes, ImagesAt(dpi)), name);
}

InputPage PageOfGrey(const uint8_t* data, int64_t rows, int64_t cols, std::ptrdiff_t rowStride,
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
    return ReadyGreyPage(std::move(grey));
  } catch (const std::bad_alloc&) {
    throw DecodeFailure(name, "not enough memory to decode it");
  }
}

}  // namespace lumiro::python
