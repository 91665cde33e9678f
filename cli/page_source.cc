// page_source.cc - an input's format from its first bytes, and its pages.
#include "cli/page_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>

namespace lumiro::cli {
namespace {

namespace fs = std::filesystem;

// Enough of an input to tell its format (a PDF's signature may come as late
// as byte 1023).
constexpr size_t kSniffBytes = 1024;

// The size test runs first, so a head shorter than at + magic.size() answers false before
// std::equal could read past its end. The magic's chars are cast to unsigned because a char such
// as \x89 may be negative and would then never equal the byte 0x89.
bool StartsWith(const std::vector<uint8_t>& bytes, std::string_view magic, size_t at = 0) {
  return bytes.size() >= at + magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
}

// The image format's name when `head` starts with a signature other than
// BMP's, else nullptr.
const char* OtherImageFormat(const std::vector<uint8_t>& head) {
  if (StartsWith(head, "\x89PNG\r\n\x1a\n")) return "PNG";
  // The length 4 is given explicitly because these signatures hold a zero byte: taken from the
  // literal alone, "MM\0*" would shrink to "MM" and match far too much.
  if (StartsWith(head, std::string_view("II*\0", 4)) ||
      StartsWith(head, std::string_view("MM\0*", 4)) ||
      StartsWith(head, std::string_view("II+\0", 4)) ||
      StartsWith(head, std::string_view("MM\0+", 4)))
    return "TIFF";
  if (StartsWith(head, "\xff\xd8\xff")) return "JPEG";
  if (StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a")) return "GIF";
  // RIFF is a container other formats share, so the type at byte 8 has to match too; bytes 4 to 7
  // hold a length and are not looked at.
  if (StartsWith(head, "RIFF") && StartsWith(head, "WEBP", 8)) return "WebP";
  // The character after the digit keeps ordinary text out: "P6\n" matches, "P60" does not.
  if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
      std::strchr(" \t\r\n#", head[2]) != nullptr)
    return "PNM";
  // A PDF's signature may follow other bytes, so it is searched for rather than expected at byte
  // 0. This comes last, so a signature at the start wins over a "%PDF-" further in.
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  if (text.find("%PDF-") != std::string_view::npos) return "PDF";
  return nullptr;
}

// Anything without a known signature, an empty head included, counts as a text image, which leaves
// it to the text image reader to accept or refuse it. "BM" has to be tested here because
// OtherImageFormat does not report it.
InputKind KindOf(const std::vector<uint8_t>& head) {
  if (StartsWith(head, "BM")) return InputKind::kBmp;
  return OtherImageFormat(head) != nullptr ? InputKind::kOtherImage : InputKind::kTextImage;
}

// The first bytes of the file at `path`; false with `problem` naming it when
// it cannot be opened or read, or is not a regular file (a pipe or a device
// would block, or never end).
bool ReadHead(const std::string& path, std::vector<uint8_t>& head, std::string& problem) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // A missing path and a directory both pass this test on purpose: open or read then fails and
  // supplies the system's own reason.
  if (fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st)) {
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
  // Saved before close, which may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (n < 0) {
    problem = path + ": " + std::strerror(err);
    return false;
  }
  // Cuts the buffer to what was read: a 300-byte file leaves 300 bytes, and an empty file leaves
  // an empty head and still succeeds.
  head.resize(static_cast<size_t>(n));
  return true;
}

// Reads a little-endian signed value, so bytes 80 02 00 00 give 0x280, or 640. Each byte is
// widened to uint32_t before its shift, since 0x80 << 24 would not fit an int. A buffer too short
// for the four bytes gives 0.
int32_t Int32At(const std::vector<uint8_t>& bytes, size_t at) {
  if (bytes.size() < at + 4) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) | uint32_t{bytes[at + 1]} << 8 |
                              uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24);
}

DecodedInput Unreadable(std::string message) {
  DecodedInput out;
  out.failure = DecodedInput::Failure::kUnreadable;
  out.message = std::move(message);
  return out;
}

// A text image file's pages (one), or the run's failure.
DecodedInput TextImageInput(const std::string& name, const std::string& path,
                            const std::vector<uint8_t>* bytes, int threshold) {
  DecodedInput out;
  InputPage page;
  // `bytes` decides the source: when given, the text is parsed from memory and `path` is not used.
  const TextImageResult read =
      bytes != nullptr
          ? ParseTextImage(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                            bytes->size()),
                           page.text)
          : ReadTextImage(path, page.text);
  // A file that cannot be opened is reported as an unreadable input, while one that opens but is
  // refused gets the separate kTextImage failure, so a caller can tell the two apart.
  if (read.status == TextImageStatus::kCannotOpen) return Unreadable(read.message);
  if (read.status != TextImageStatus::kOk) {
    out.failure = DecodedInput::Failure::kTextImage;
    out.message = read.message;
    return out;
  }
  page.name = name;
  page.width = page.text.width;
  page.height = page.text.height;
  page.threshold = threshold;
  out.pages.push_back(std::move(page));
  return out;
}

// An 8-bit BMP through the in-memory import (or, with a work directory, the
// import to its text image file).
DecodedInput BitmapInput(const std::string& name, const std::string& path,
                         const std::vector<uint8_t>* bytes, const std::vector<uint8_t>& head,
                         const DecodeSettings& settings) {
  // The import to a work directory needs a file path, so input held in memory takes the route
  // below even when a work directory is set. The threshold the import returns has to be passed on,
  // because the text image is read back as a file of its own.
  if (bytes == nullptr && !settings.workdir.empty()) {
    int threshold = 0;
    std::string error;
    if (ImportBitmap(path, settings.workdir, &threshold, &error) != 0) return Unreadable(error);
    return TextImageInput(name, (fs::path(settings.workdir) / "charx.txt").string(), nullptr,
                          threshold);
  }
  DecodedInput out;
  InputPage page;
  std::string error;
  if (bytes != nullptr ? PreparePage(*bytes, page.image, error) != 0
                       : LoadPage(path, page.image, error, &out.times) != 0) {
    // Only the in-memory error gets the input's name put in front; the errors of the file route
    // are passed on as they come.
    return Unreadable(bytes != nullptr ? name + ": " + error : error);
  }
  page.name = name;
  // A BMP header holds the width at byte 18 and the height at byte 22. The height is negative when
  // the rows run from top to bottom, hence the absolute value.
  page.width = std::abs(Int32At(head, 18));
  page.height = std::abs(Int32At(head, 22));
  page.threshold = page.image.threshold;
  const auto binarising = std::chrono::steady_clock::now();
  BinarisePage(page.image);
  // Added rather than assigned, because LoadPage was handed the same times and its share must be
  // kept.
  out.times.threshold +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - binarising).count();
  out.pages.push_back(std::move(page));
  return out;
}

// Image formats other than the 8-bit BMP.
DecodedInput OtherImageInput(const std::string& name, const std::vector<uint8_t>& head) {
  // `head` must have matched a signature, as OtherImageFormat otherwise returns nullptr, which
  // cannot be joined to a string. DecodeInput ensures this by calling here only for kOtherImage,
  // decided from the same head.
  return Unreadable(name + ": " + OtherImageFormat(head) +
                    " images cannot be read by this build; it reads " + SupportedFormats());
}

}  // namespace

// Text image pixels take precedence, and the grey image serves only when there are none. Take the
// view before Release, which empties both buffers.
PageView InputPage::View() const {
  if (!text.pixels.empty())
    return PageView::Of(std::span<const int32_t>(text.pixels), text.height, text.width);
  return PageView::Of(std::span<const uint8_t>(image.grey), image.height, image.width);
}

// Only the pixels go; the name, the sizes and the threshold stay readable for writing the result.
void InputPage::Release() {
  image.grey = {};
  text.pixels = {};
}

std::string SupportedFormats() { return "8-bit BMP and text image files"; }

InputKind SniffBytes(const std::vector<uint8_t>& bytes) { return KindOf(bytes); }

// The problem text is dropped: nullopt covers a missing, unreadable or non-regular file alike, and
// DecodeInput is what reports the reason.
std::optional<InputKind> SniffInput(const std::string& path) {
  std::vector<uint8_t> head;
  std::string problem;
  if (!ReadHead(path, head, problem)) return std::nullopt;
  return KindOf(head);
}

bool ReadStandardInput(std::vector<uint8_t>& bytes, std::string& problem) {
  bytes.clear();
  std::vector<uint8_t> chunk(1 << 16);
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = std::string("standard input: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    // Tested before the chunk is added, so `bytes` never grows past the limit; input of exactly
    // the limit is accepted. The shift by 20 turns bytes into MiB for the message.
    if (bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxTextImageBytes)) {
      problem = "standard input: longer than " + std::to_string(kMaxTextImageBytes >> 20) +
                " MiB, more than any page";
      return false;
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
}

DecodedInput DecodeInput(const std::string& name, const std::string& path,
                         const std::vector<uint8_t>* bytes, const DecodeSettings& settings) {
  try {
    std::vector<uint8_t> head;
    if (bytes != nullptr) {
      // Cut to the length ReadHead uses, so the same content is judged alike from memory and from
      // a file. The decoders still receive all of `bytes`.
      head.assign(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(bytes->size(), kSniffBytes)));
    } else {
      std::string problem;
      if (!ReadHead(path, head, problem)) return Unreadable(problem);
    }
    switch (KindOf(head)) {
      case InputKind::kBmp: return BitmapInput(name, path, bytes, head, settings);
      case InputKind::kOtherImage: return OtherImageInput(name, head);
      case InputKind::kTextImage: return TextImageInput(name, path, bytes, settings.threshold);
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes this input's failure instead of an exception that leaves the
    // function.
    return Unreadable(name + ": not enough memory to decode it");
  }
  return Unreadable(name + ": unknown input");
}

}  // namespace lumiro::cli
