// input_pages.cc - an input's format from its first bytes, and its pages.
#include "io/input_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string_view>

#include "io/colour_samples.h"
#include "io/decode.h"
#include "io/image_format.h"
#include "io/stated_resolution.h"

namespace lumiro {
namespace {

namespace fs = std::filesystem;

bool NamesTextImage(const std::string& path) {
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
}

// `path` is empty for standard input.
InputKind KindOf(const std::vector<uint8_t>& head, const std::string& path, bool textImage) {
  switch (DetectImageFormat(head)) {
    case ImageFormat::kBmp: return InputKind::kBmp;
    case ImageFormat::kUnknown:
      return textImage || NamesTextImage(path) ? InputKind::kTextImage : InputKind::kNotImage;
    default: return InputKind::kOtherImage;
  }
}

// The first bytes of the file at `path`; false with `problem` naming it when
// it cannot be opened or read, or is not a regular file (a pipe or a device
// would block, or never end).
bool ReadHead(const std::string& path, std::vector<uint8_t>& head, std::string& problem) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (fs::is_directory(st)) {
    problem = path + ": a directory, " + kNotAnImage;
    return false;
  }
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    problem = path + ": not a regular file";
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = path + ": " + std::strerror(errno);
    return false;
  }
  head.resize(kSniffBytes);
  ssize_t n;
  do n = ::read(fd, head.data(), head.size());
  while (n < 0 && errno == EINTR);
  const int err = errno;
  ::close(fd);
  if (n < 0) {
    problem = path + ": " + std::strerror(err);
    return false;
  }
  head.resize(static_cast<size_t>(n));
  if (head.empty()) {
    problem = path + ": an empty file, " + kNotAnImage;
    return false;
  }
  return true;
}

int32_t Int32At(const std::vector<uint8_t>& bytes, size_t at) {
  if (bytes.size() < at + 4) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) | uint32_t{bytes[at + 1]} << 8 |
                              uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24);
}

InputPages Unreadable(std::string message) {
  InputPages out;
  out.failure = InputPages::Failure::kUnreadable;
  out.message = std::move(message);
  return out;
}

// The file at `path` whole, at most `limit` bytes; false when it cannot be
// read or is longer.
bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
  in.seekg(0);
  bytes.resize(static_cast<size_t>(size));
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// The first `height` rows of `width` levels of a page whose rows are
// `stride` levels apart.
void KeepLevels(const std::vector<uint8_t>& levels, int stride, int width, int height,
                std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (levels.size() < static_cast<size_t>(stride) * static_cast<size_t>(height)) return;
  for (int y = 0; y < height; ++y)
    std::copy_n(levels.begin() + static_cast<std::ptrdiff_t>(y) * stride, width,
                out.begin() + static_cast<std::ptrdiff_t>(y) * width);
}

// What the file says of its pages' picture: a one-page JPEG's bytes, and
// the resolution it states (a PDF: the one its pages are rendered at).
struct Picture {
  std::shared_ptr<const std::vector<uint8_t>> jpeg;
  int dpi = 0;
};

Picture PictureOf(const std::string& path, const std::span<const uint8_t>* bytes, size_t pages,
                  const InputSettings& settings) {
  Picture picture;
  std::vector<uint8_t> file;
  if (bytes == nullptr) {
    // The whole file when it may be a JPEG to embed, else its start.
    std::string problem;
    if (!ReadHead(path, file, problem)) return picture;
    if (settings.keepPicture && DetectImageFormat(file) == ImageFormat::kJpeg && pages == 1 &&
        !ReadWholeFile(path, size_t{1} << 30, file)) {
      return picture;
    }
  }
  const std::span<const uint8_t> whole = bytes != nullptr ? *bytes : std::span<const uint8_t>(file);
  const ImageFormat format = DetectImageFormat(whole);
  // A PDF's pages have the resolution they are rendered at (GreyPage::dpi).
  picture.dpi = format == ImageFormat::kPdf ? 0
                : bytes != nullptr || format == ImageFormat::kJpeg ? StatedResolution(whole)
                                                                   : StatedResolutionOfFile(path);
  if (settings.keepPicture && format == ImageFormat::kJpeg && pages == 1)
    picture.jpeg = std::make_shared<const std::vector<uint8_t>>(whole.begin(), whole.end());
  return picture;
}

// A text image file's pages (one), or the run's failure.
InputPages TextImageInput(const std::string& name, const std::string& path,
                          const std::span<const uint8_t>* bytes, int threshold,
                            bool keepPicture) {
  InputPages out;
  InputPage page;
  const TextImageResult read =
      bytes != nullptr
          ? ParseTextImage(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                            bytes->size()),
                           page.text)
          : ReadTextImage(path, page.text);
  if (read.status == TextImageStatus::kCannotOpen) return Unreadable(read.message);
  if (read.status != TextImageStatus::kOk) {
    out.failure = InputPages::Failure::kTextImage;
    out.message = read.message;
    return out;
  }
  page.name = name;
  page.input = name;
  page.width = page.text.width;
  page.height = page.text.height;
  page.threshold = threshold;
  if (keepPicture) {
    page.picture.reserve(page.text.pixels.size());
    for (int32_t v : page.text.pixels) page.picture.push_back(v <= threshold ? 0 : 255);
  }
  out.pages.push_back(std::move(page));
  return out;
}

// An 8-bit BMP through the in-memory import (or, with a work directory, the
// import to its text image file).
InputPages BitmapInput(const std::string& name, const std::string& path,
                       const std::span<const uint8_t>* bytes, const std::vector<uint8_t>& head,
                         const InputSettings& settings) {
  if (bytes == nullptr && !settings.workdir.empty()) {
    int threshold = 0;
    std::string error;
    if (ImportBmp(path, settings.workdir, &threshold, &error) != 0) return Unreadable(error);
    return TextImageInput(name, (fs::path(settings.workdir) / "charx.txt").string(), nullptr,
                          threshold, settings.keepPicture);
  }
  InputPages out;
  InputPage page;
  std::string error;
  if (bytes != nullptr ? PreparePage(*bytes, page.image, error) != 0
                       : LoadPage(path, page.image, error, &out.times) != 0) {
    return Unreadable(bytes != nullptr ? name + ": " + error : error);
  }
  page.name = name;
  page.input = name;
  page.width = std::abs(Int32At(head, 18));
  page.height = std::abs(Int32At(head, 22));
  page.threshold = page.image.threshold;
  if (settings.keepPicture)
    KeepLevels(page.image.grey, page.image.width, page.width, page.height, page.picture);
  if (settings.keepPicture || settings.findResolution) page.dpi = StatedResolution(head);
  const auto binarising = std::chrono::steady_clock::now();
  if (settings.binarise) BinarisePage(page.image);
  out.times.threshold +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - binarising).count();
  out.pages.push_back(std::move(page));
  return out;
}

// Every other image format, decoded to grey pages, each enlarged and
// binarised as the BMP import does.
InputPages OtherImageInput(const std::string& name, const std::string& path,
                           const std::span<const uint8_t>* bytes, const InputSettings& settings) {
  DecodeOptions options;
  options.dpi = settings.dpi;
  options.threads = settings.threads;
  const auto decoding = std::chrono::steady_clock::now();
  DecodeResult decoded = bytes != nullptr ? DecodeBytes(*bytes, name, options)
                                          : DecodeFile(path, options);
  InputPages out;
  out.times.decode =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - decoding).count();
  if (decoded.status != DecodeStatus::kOk) return Unreadable(decoded.error);
  Picture picture;
  if (settings.keepPicture || settings.findResolution)
    picture = PictureOf(path, bytes, decoded.pages.size(), settings);
  // A searchable PDF shows a colour page in its colours: the file is read
  // again for them, when a page was in colour (a JPEG is embedded as its
  // file instead).
  std::vector<uint8_t> file;
  const bool colourCan =
      settings.keepPicture && !picture.jpeg &&
      std::any_of(decoded.pages.begin(), decoded.pages.end(), [](const GreyPage& p) { return p.colour; });
  if (colourCan && bytes == nullptr) ReadWholeFile(path, size_t{1} << 30, file);
  const std::span<const uint8_t> whole =
      !colourCan ? std::span<const uint8_t>() : bytes != nullptr ? *bytes : std::span<const uint8_t>(file);
  const auto thresholding = std::chrono::steady_clock::now();
  const int count = static_cast<int>(decoded.pages.size());
  for (int n = 0; n < count; ++n) {
    const bool colour = decoded.pages[static_cast<size_t>(n)].colour;
    InputPage page = ReadyGreyPage(std::move(decoded.pages[static_cast<size_t>(n)]), n + 1, count,
                                   settings.keepPicture, settings.binarise);
    page.input = name;
    if (page.dpi == 0) page.dpi = picture.dpi;
    if (settings.keepPicture && page.failure.empty()) page.jpeg = picture.jpeg;
    if (colour && !whole.empty() && page.failure.empty())
      page.colour = ColourSamples(whole, static_cast<size_t>(n), page.width, page.height);
    out.pages.push_back(std::move(page));
  }
  out.times.threshold =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - thresholding).count();
  return out;
}

// The pages of an input whose first bytes are `head`.
InputPages PagesOf(const std::string& name, const std::string& path,
                   const std::span<const uint8_t>* bytes, const std::vector<uint8_t>& head,
                   const InputSettings& settings) {
  try {
    InputKind kind = KindOf(head, bytes != nullptr ? std::string() : path, settings.textImage);
    if (kind == InputKind::kTextImage && !settings.textImages) kind = InputKind::kNotImage;
    switch (kind) {
      case InputKind::kNotImage:
        if (!settings.notAnImage) return OtherImageInput(name, path, bytes, settings);
        return Unreadable(name + ": " + kNotAnImage);
      case InputKind::kBmp:
        // --workdir asks for the import itself, whatever the depth.
        if (TakesExactBmpRoad(head) || (bytes == nullptr && !settings.workdir.empty()))
          return BitmapInput(name, path, bytes, head, settings);
        return OtherImageInput(name, path, bytes, settings);
      case InputKind::kOtherImage: return OtherImageInput(name, path, bytes, settings);
      case InputKind::kTextImage:
        return TextImageInput(name, path, bytes, settings.threshold, settings.keepPicture);
    }
  } catch (const std::bad_alloc&) {
    return Unreadable(name + ": not enough memory to decode it");
  } catch (const std::exception& e) {
    // Nothing a decoder throws ends the run: the input alone is lost.
    return Unreadable(name + ": cannot be decoded (" + e.what() + ")");
  }
  return Unreadable(name + ": unknown input");
}

}  // namespace

bool TakesExactBmpRoad(std::span<const uint8_t> head) {
  return DetectImageFormat(head) == ImageFormat::kBmp &&
         (head.size() < 30 || (head[28] == 8 && head[29] == 0));
}

InputPage ReadyGreyPage(GreyPage&& grey, int number, int count, bool keepPicture, bool binarise) {
  InputPage page;
  page.input = grey.name;
  page.name = grey.name;
  page.number = number;
  page.count = count;
  page.width = grey.width;
  page.height = grey.height;
  page.damage = std::move(grey.damage);
  page.failure = std::move(grey.failure);
  page.dpi = grey.dpi;
  if (page.failure.empty()) {
    if (keepPicture) KeepLevels(grey.grey, grey.width, grey.width, grey.height, page.picture);
    page.image = PrepareGreyPage(std::move(grey));
    page.threshold = page.image.threshold;
    if (binarise) BinarisePage(page.image);
  }
  return page;
}

std::string InputPage::Where() const {
  return count > 1 ? input + "[page " + std::to_string(number) + "]" : input;
}

PageView InputPage::View() const {
  if (!text.pixels.empty())
    return PageView::Of(std::span<const int32_t>(text.pixels), text.height, text.width);
  return PageView::Of(std::span<const uint8_t>(image.grey), image.height, image.width);
}

void InputPage::Release() {
  image.grey = {};
  text.pixels = {};
}

const char* const kNotAnImage = "not an image (PNG, TIFF, JPEG, PNM, GIF, WebP, BMP or PDF)";

InputKind SniffBytes(const std::vector<uint8_t>& bytes, bool textImage) {
  return KindOf(bytes, "", textImage);
}

std::optional<InputKind> SniffInput(const std::string& path, bool textImage) {
  std::vector<uint8_t> head;
  std::string problem;
  if (!ReadHead(path, head, problem)) return std::nullopt;
  return KindOf(head, path, textImage);
}

bool ReadStandardInput(std::vector<uint8_t>& bytes, std::string& problem) {
  bytes.clear();
  if (isatty(STDIN_FILENO) == 1) {
    problem = "standard input is a terminal: pipe an image into it ('lumiro recognize - < scan.png') "
              "or name the image file";
    return false;
  }
  std::vector<uint8_t> chunk(1 << 16);
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = std::string("standard input: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    if (bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxTextImageBytes)) {
      problem = "standard input: longer than " + std::to_string(kMaxTextImageBytes >> 20) +
                " MiB, more than any page";
      return false;
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
}

InputPages ReadInputPages(const std::string& name, const std::string& path,
                          const std::vector<uint8_t>* bytes, const InputSettings& settings) {
  if (bytes != nullptr) return ReadInputPages(name, std::span<const uint8_t>(*bytes), settings);
  std::vector<uint8_t> head;
  std::string problem;
  try {
    if (!ReadHead(path, head, problem)) return Unreadable(problem);
  } catch (const std::bad_alloc&) {
    return Unreadable(name + ": not enough memory to decode it");
  }
  return PagesOf(name, path, nullptr, head, settings);
}

InputPages ReadInputPages(const std::string& name, std::span<const uint8_t> bytes,
                          const InputSettings& settings) {
  if (bytes.empty() && settings.notAnImage) return Unreadable(name + ": empty, " + kNotAnImage);
  const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                                     std::min(bytes.size(), kSniffBytes)));
  return PagesOf(name, "", &bytes, head, settings);
}

InputPages ReadInputPages(const std::string& name, const std::string& path,
                          const std::vector<uint8_t>& head, const InputSettings& settings) {
  return PagesOf(name, path, nullptr, head, settings);
}

}  // namespace lumiro
