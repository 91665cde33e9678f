// source_pages.cc - sources of the Python module to pages ready to be read,
// by the one road from an input to its pages (io/input_pages.h).
#include "python/src/source_pages.h"

#include <fstream>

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

// The pages, failed ones kept in their places, or the failure of the
// source, or of every one of its pages.
std::vector<InputPage> PagesOrFailure(InputPages&& input, const std::string& name) {
  if (input.failure != InputPages::Failure::kNone)
    throw DecodeFailure(name, ReasonOf(input.message, name));
  std::vector<InputPage>& pages = input.pages;
  for (const InputPage& page : pages)
    if (page.failure.empty()) return std::move(pages);
  if (pages.size() == 1) throw DecodeFailure(name, pages[0].failure);
  if (pages.empty()) return std::move(pages);
  throw DecodeFailure(name, "none of its " + std::to_string(pages.size()) +
                                " pages can be decoded (page 1: " + pages[0].failure + ")");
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

}  // namespace lumiro::python
