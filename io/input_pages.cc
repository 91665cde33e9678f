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

// Only the exact lower-case ending counts: "page.TXT" is not a text image by name. The length test
// comes first because size() - 4 would wrap round for a shorter path.
bool NamesTextImage(const std::string& path) {
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
}

// `path` is empty for standard input.
InputKind KindOf(const std::vector<uint8_t>& head, const std::string& path, bool textImage) {
  // The signature decides before the name does: a PNG called "page.txt" is still kOtherImage. The
  // name and `textImage` matter only when no signature is found.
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
  // With `ec` given, status() reports a missing or unreachable path in its result instead of
  // throwing. Neither test below then holds, and open() fails with the errno that words the
  // message.
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (fs::is_directory(st)) {
    problem = path + ": a directory, " + kNotAnImage;
    return false;
  }
  // Tested before open(), since opening a pipe for reading waits until something writes to it.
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
  // A single read is made, repeated only when a signal interrupts it. A file shorter than
  // kSniffBytes gives a smaller `n`, and `head` is cut to it below, so that no padding zeros are
  // taken for file bytes.
  ssize_t n;
  do n = ::read(fd, head.data(), head.size());
  while (n < 0 && errno == EINTR);
  // Kept before close(), which may change errno.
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

// A little-endian 32-bit value, put together unsigned so that the shift of the top byte cannot
// overflow a signed int. Bytes 40 06 00 00 (hexadecimal) give 1600, and FF FF FF FF gives -1. A
// header too short to hold the value gives 0.
int32_t Int32At(const std::vector<uint8_t>& bytes, size_t at) {
  if (bytes.size() < at + 4) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) | uint32_t{bytes[at + 1]} << 8 |
                              uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24);
}

// The result has no pages, so whoever assigns it over an earlier one also drops the pages and
// times gathered so far.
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
  // tellg() gives -1 on failure, so the sign is tested before the cast, which would turn it into a
  // huge size. The limit is tested before `bytes` is resized, so a file that is too long costs no
  // memory.
  if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
  in.seekg(0);
  bytes.resize(static_cast<size_t>(size));
  // A file that has become shorter since its size was taken makes this read fail, and the result
  // is false although `bytes` has already been resized.
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// The first `height` rows of `width` levels of a page whose rows are
// `stride` levels apart.
void KeepLevels(const std::vector<uint8_t>& levels, int stride, int width, int height,
                std::vector<uint8_t>& out) {
  // Drops the white added on the right and at the bottom. A page 100 wide is enlarged to a stride
  // of 112, so its row 2 is copied from level 224 to position 200.
  out.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  // `out` has its full size by now: with too few levels to copy from, an `out` that came in empty
  // stays width x height zeros, and nothing is read past the end.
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

// Runs once for an input, after the decoder has told how many pages it has. Trouble here does not
// fail the input: the Picture simply comes back with no JPEG and a dpi of 0.
Picture PictureOf(const std::string& path, const std::span<const uint8_t>* bytes, size_t pages,
                  const InputSettings& settings) {
  Picture picture;
  std::vector<uint8_t> file;
  if (bytes == nullptr) {
    // The whole file when it may be a JPEG to embed, else its start.
    std::string problem;
    if (!ReadHead(path, file, problem)) return picture;
    // The conditions stand in order of cost, so the file is read whole, up to 1 GiB, only for a
    // one-page JPEG that is to be embedded. Otherwise `file` keeps just its first kSniffBytes, and
    // a JPEG's resolution is then looked for in those alone.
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
  // Copied, because `whole` looks into either the caller's bytes or the local `file`, which ends
  // with this function. The page then shares this one copy through the pointer.
  if (settings.keepPicture && format == ImageFormat::kJpeg && pages == 1)
    picture.jpeg = std::make_shared<const std::vector<uint8_t>>(whole.begin(), whole.end());
  return picture;
}

// A text image file's pages (one), or the run's failure.
InputPages TextImageInput(const std::string& name, const std::string& path,
                          const std::span<const uint8_t>* bytes, int threshold,
                            bool keepPicture) {
  // Serves both a text image the user names and the charx.txt that BitmapInput has just had
  // written. The page has its values in `text`, leaves `image` empty and has no resolution.
  InputPages out;
  InputPage page;
  const TextImageResult read =
      bytes != nullptr
          ? ParseTextImage(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                            bytes->size()),
                           page.text)
          : ReadTextImage(path, page.text);
  // A file that cannot be opened counts as unreadable like any other input. Every other refusal
  // keeps the text reader's own message and the kTextImage kind.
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
    // A value equal to the threshold is ink here, while BinarisePage makes it white: with a
    // threshold of 128, the value 128 becomes 0 in this picture but 255 in a bitmap. `text` itself
    // keeps its values.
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
  // Only an input with a path can be imported into the work directory; bytes in memory go through
  // PreparePage below even when `workdir` is set. The import hands back the threshold it computed,
  // and the page is then read from its text file, so width and height are that file's.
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
  // A BMP header holds the width at byte 18 and the height at byte 22. The height is negative when
  // the rows are stored from the top down, hence abs(). These are the sizes before enlarging,
  // while page.image has the enlarged ones.
  page.width = std::abs(Int32At(head, 18));
  page.height = std::abs(Int32At(head, 22));
  page.threshold = page.image.threshold;
  // Must come before BinarisePage, which overwrites the grey levels in place.
  if (settings.keepPicture)
    KeepLevels(page.image.grey, page.image.width, page.width, page.height, page.picture);
  if (settings.keepPicture || settings.findResolution) page.dpi = StatedResolution(head);
  const auto binarising = std::chrono::steady_clock::now();
  if (settings.binarise) BinarisePage(page.image);
  // Added, not assigned, because LoadPage is given the same `times`.
  out.times.threshold +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - binarising).count();
  out.pages.push_back(std::move(page));
  return out;
}

}  // namespace

struct CInputStream::State {
  std::vector<uint8_t> owned;  // the input's bytes, when the stream holds them
  // A text image or 8-bit BMP input's page, a one-page input's decoded at
  // opening, or the failure; `held.pages` are handed over first.
  InputPages held;
  // Index of the next held page to hand over. It is not set back when `held.pages` is cleared, and
  // being then above the size of 0 it sends Next() on to the decoder.
  size_t heldTaken = 0;
  // The input's total, fixed once opening is done and not lowered as pages are taken; 0 on a
  // failure.
  int count = 0;
  // Every other image format's pages still to decode.
  CPageDecoder decoder;
  std::string name;
  // A copy, since pages are decoded in later calls to Next(), when the caller's settings may be
  // gone.
  InputSettings settings;
  Picture picture;
};

namespace {

// Page `index` of `count` from the decoder, made ready; a page that cannot
// be decoded keeps its place with its failure.
InputPage DecodedPage(CPageDecoder& decoder, const std::string& name, const InputSettings& settings,
                      const Picture& picture, ImportTimes& times, std::string* problem) {
  // Read before Next() is called, while the number of pages taken is still this page's 0-based
  // index.
  const int index = decoder.Taken(), count = decoder.Count();
  const auto decoding = std::chrono::steady_clock::now();
  GreyPage grey;
  std::string failure;
  DecodeStatus status;
  try {
    // bad_alloc is caught ahead of std::exception, its base class, to get its own message. Both
    // handlers replace `grey`, so that a half-written page does not survive.
    status = decoder.Next(grey, failure);
  } catch (const std::bad_alloc&) {
    grey = GreyPage{};
    failure = "not enough memory to decode it";
    status = DecodeStatus::kTooLarge;
  } catch (const std::exception& e) {
    // Nothing a decoder throws ends the run: this page alone is lost.
    grey = GreyPage{};
    failure = std::string("cannot be decoded (") + e.what() + ")";
    status = DecodeStatus::kCorrupt;
  }
  const auto thresholding = std::chrono::steady_clock::now();
  times.decode += std::chrono::duration<double>(thresholding - decoding).count();
  // The failed page has no levels and a size of 0 x 0, but keeps its number so that messages and
  // the pages after it stay in step. `problem` is asked for only when opening a one-page input,
  // where the failure becomes the whole input's. Index 1 of 3 is named "scan.tif[2]", a single
  // page just "scan.tif".
  if (status != DecodeStatus::kOk) {
    if (problem != nullptr) *problem = PageProblem(decoder.Format(), index, count, failure);
    InputPage page;
    page.input = name;
    page.name = count > 1 ? name + "[" + std::to_string(index + 1) + "]" : name;
    page.number = index + 1;
    page.count = count;
    page.failure = std::move(failure);
    return page;
  }
  // A searchable PDF shows a colour page in its colours, read again from
  // the file (a JPEG is embedded as its file instead).
  const bool colour = grey.colour && settings.keepPicture && !picture.jpeg;
  // Moves `grey` away, which is why its colour flag was read above.
  InputPage page =
      ReadyGreyPage(std::move(grey), index + 1, count, settings.keepPicture, settings.binarise);
  // ReadyGreyPage has put the page's own name here, which may end in "[2]". Where() adds the page
  // number itself, so it needs the input's bare name to give "scan.tif[page 2]".
  page.input = name;
  // A page's own rendering resolution goes first; the one the file states only fills a gap.
  if (page.dpi == 0) page.dpi = picture.dpi;
  if (settings.keepPicture && page.failure.empty()) page.jpeg = picture.jpeg;
  if (colour && page.failure.empty())
    page.colour = ColourSamples(decoder.Bytes(), static_cast<size_t>(index), page.width, page.height);
  times.threshold +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - thresholding).count();
  return page;
}

}  // namespace

// These members are defined here, not in the header, because std::unique_ptr needs the complete
// State to destroy it.
CInputStream::CInputStream() = default;
CInputStream::~CInputStream() = default;
CInputStream::CInputStream(CInputStream&&) noexcept = default;
CInputStream& CInputStream::operator=(CInputStream&&) noexcept = default;

// A stream that was never opened, or was moved from, has no state and reports kNone with a count
// of 0: no failure does not by itself mean there are pages.
InputPages::Failure CInputStream::Failure() const {
  return m_state ? m_state->held.failure : InputPages::Failure::kNone;
}
const std::string& CInputStream::Message() const {
  static const std::string none;
  return m_state ? m_state->held.message : none;
}
int CInputStream::Count() const { return m_state ? m_state->count : 0; }
const ImportTimes& CInputStream::Times() const {
  static const ImportTimes none;
  return m_state ? m_state->held.times : none;
}

// Hands over held pages first, then decodes one page a call. A one-page input was decoded at
// opening, so its decoder has nothing left once the held page is gone. A held page adds nothing to
// `times`, since its cost is already in Times().
bool CInputStream::Next(InputPage& page, ImportTimes& times) {
  if (!m_state) return false;
  State& s = *m_state;
  if (s.heldTaken < s.held.pages.size()) {
    page = std::move(s.held.pages[s.heldTaken++]);
    if (s.heldTaken == s.held.pages.size()) s.held.pages.clear();
    return true;
  }
  if (s.decoder.Taken() >= s.decoder.Count()) return false;
  page = DecodedPage(s.decoder, s.name, s.settings, s.picture, times, nullptr);
  return true;
}

namespace {

// Every other image format, decoded to grey pages one at a time, each
// enlarged and binarised as the BMP import does.
void OpenOtherImage(CInputStream::State& s, const std::string& name, const std::string& path,
                    const std::span<const uint8_t>* bytes, const InputSettings& settings) {
  DecodeOptions options;
  options.dpi = settings.dpi;
  options.threads = settings.threads;
  options.pdfSeconds = settings.pdfSeconds;
  options.pdfMemoryMiB = settings.pdfMemoryMiB;
  // Opening is timed on its own. For a one-page input, DecodedPage then adds the page's decoding
  // to the same held.times.
  const auto decoding = std::chrono::steady_clock::now();
  const DecodeResult opened =
      bytes != nullptr ? s.decoder.Open(*bytes, name, options) : s.decoder.OpenFile(path, options);
  s.held.times.decode =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - decoding).count();
  if (opened.status != DecodeStatus::kOk) {
    s.held = Unreadable(opened.error);
    return;
  }
  s.name = name;
  s.settings = settings;
  s.count = s.decoder.Count();
  // Has to stand between opening and the first DecodedPage call: it needs the page count, and
  // DecodedPage takes the JPEG and the resolution from its result.
  if (settings.keepPicture || settings.findResolution)
    s.picture = PictureOf(path, bytes, static_cast<size_t>(s.count), settings);
  if (s.count == 1) {
    // A one-page input that cannot be decoded is an input that cannot be.
    std::string problem;
    InputPage page = DecodedPage(s.decoder, name, settings, s.picture, s.held.times, &problem);
    // `problem` is filled only on a failure. The placeholder page is then dropped, and the input
    // as a whole is reported as unreadable.
    if (!problem.empty()) {
      s.held = Unreadable(name + ": " + problem);
      s.count = 0;
      return;
    }
    s.held.pages.push_back(std::move(page));
  }
}

// The pages of an input whose first bytes are `head`.
CInputStream::State Opened(const std::string& name, const std::string& path,
                           const std::span<const uint8_t>* bytes, const std::vector<uint8_t>& head,
                           const InputSettings& settings) {
  // Every way of opening an input by its first bytes meets here. The state is built apart and
  // returned whole, with a failure stored in `held` and not thrown.
  CInputStream::State s;
  try {
    // For bytes in memory the path is left empty, so a name such as "x.txt" does not make them a
    // text image; only settings.textImage does.
    InputKind kind = KindOf(head, bytes != nullptr ? std::string() : path, settings.textImage);
    // A caller that takes no text images has them treated as no image at all, so they meet the
    // same refusal as any other unknown input.
    if (kind == InputKind::kTextImage && !settings.textImages) kind = InputKind::kNotImage;
    switch (kind) {
      case InputKind::kNotImage:
        if (!settings.notAnImage) OpenOtherImage(s, name, path, bytes, settings);
        else s.held = Unreadable(name + ": " + kNotAnImage);
        break;
      case InputKind::kBmp:
        // --workdir asks for the import itself, whatever the depth.
        if (TakesExactBmpRoad(head) || (bytes == nullptr && !settings.workdir.empty()))
          s.held = BitmapInput(name, path, bytes, head, settings);
        else
          OpenOtherImage(s, name, path, bytes, settings);
        break;
      case InputKind::kOtherImage: OpenOtherImage(s, name, path, bytes, settings); break;
      case InputKind::kTextImage:
        s.held = TextImageInput(name, path, bytes, settings.threshold, settings.keepPicture);
        break;
    }
  } catch (const std::bad_alloc&) {
    // Starts again from an empty state, so that neither a half-opened decoder nor a page already
    // held is left behind the failure message.
    s = CInputStream::State{};
    s.held = Unreadable(name + ": not enough memory to decode it");
  } catch (const std::exception& e) {
    // Nothing a decoder throws ends the run: the input alone is lost.
    s = CInputStream::State{};
    s.held = Unreadable(name + ": cannot be decoded (" + e.what() + ")");
  }
  // Settles the count for every road. OpenOtherImage has set it from the decoder; text images and
  // exact BMPs leave it at 0, and it becomes the number of held pages. A failure forces 0.
  if (s.held.failure != InputPages::Failure::kNone) s.count = 0;
  else if (s.count == 0) s.count = static_cast<int>(s.held.pages.size());
  return s;
}

}  // namespace

// Bytes 28 and 29 hold the bits per pixel, low byte first: 8 is stored as 8, 0 and takes this
// road, while 24 is stored as 24, 0 and does not. The length is tested first so that head[29]
// exists when it is read.
bool TakesExactBmpRoad(std::span<const uint8_t> head) {
  return DetectImageFormat(head) == ImageFormat::kBmp &&
         (head.size() < 30 || (head[28] == 8 && head[29] == 0));
}

// `grey` is used up step by step, so the order matters: its size, name and dpi are copied first,
// then its picture, and only then does PrepareGreyPage take the levels.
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
  // Asks page.failure, because grey.failure has just been moved from. A failed page skips all of
  // this and keeps an empty image and a threshold of 0.
  if (page.failure.empty()) {
    if (keepPicture) KeepLevels(grey.grey, grey.width, grey.width, grey.height, page.picture);
    page.image = PrepareGreyPage(std::move(grey));
    page.threshold = page.image.threshold;
    // Comes after the picture and the threshold have been taken. Without it the image is still
    // enlarged and has its threshold, but keeps its grey levels.
    if (binarise) BinarisePage(page.image);
  }
  return page;
}

std::string InputPage::Where() const {
  return count > 1 ? input + "[page " + std::to_string(number) + "]" : input;
}

PageView InputPage::View() const {
  // A page carries its levels in one of two places, and values in `text` win. Take the view before
  // Release(): afterwards the image's height and width still stand, but its levels are gone.
  if (!text.pixels.empty())
    return PageView::Of(std::span<const int32_t>(text.pixels), text.height, text.width);
  return PageView::Of(std::span<const uint8_t>(image.grey), image.height, image.width);
}

// Only the levels used for reading go. The sizes, threshold, picture, colour samples and JPEG stay
// for whatever is written about the page later.
void InputPage::Release() {
  image.grey = {};
  text.pixels = {};
}

// A const at namespace scope is local to its source file by default; the extern declaration in the
// header is what lets other files use this one.
const char* const kNotAnImage = "not an image (PNG, TIFF, JPEG, PNM, GIF, WebP, BMP or PDF)";

InputKind SniffBytes(const std::vector<uint8_t>& bytes, bool textImage) {
  return KindOf(bytes, "", textImage);
}

// The reason for a failure is dropped here. A caller that wants it goes on to ReadInputPages.
std::optional<InputKind> SniffInput(const std::string& path, bool textImage) {
  std::vector<uint8_t> head;
  std::string problem;
  if (!ReadHead(path, head, problem)) return std::nullopt;
  return KindOf(head, path, textImage);
}

// Empty input is a success with no bytes; refusing it is left to opening. After a failure `bytes`
// may hold what had been read so far.
bool ReadStandardInput(std::vector<uint8_t>& bytes, std::string& problem) {
  bytes.clear();
  // Tested first, as a read from a terminal would sit waiting for someone to type.
  if (isatty(STDIN_FILENO) == 1) {
    problem = "standard input is a terminal: pipe an image into it ('lumiro recognize - < scan.png') "
              "or name the image file";
    return false;
  }
  std::vector<uint8_t> chunk(1 << 16);
  // A pipe often gives less than the 64 KiB asked for, so a short read does not mean the end; only
  // a read of 0 bytes does.
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = std::string("standard input: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    // Checked before the chunk is added, so `bytes` never grows past the limit. Input of exactly
    // the limit is accepted.
    if (bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxTextImageBytes)) {
      problem = "standard input: longer than " + std::to_string(kMaxTextImageBytes >> 20) +
                " MiB, more than any page";
      return false;
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
}

CInputStream CInputStream::Open(const std::string& name, const std::string& path,
                                const std::vector<uint8_t>* bytes, const InputSettings& settings) {
  if (bytes != nullptr) return Open(name, std::span<const uint8_t>(*bytes), settings);
  CInputStream stream;
  stream.m_state = std::make_unique<State>();
  std::vector<uint8_t> head;
  std::string problem;
  // Covers only the reading of the first bytes, whose buffer may fail to be allocated; Opened()
  // catches what happens after that.
  try {
    if (!ReadHead(path, head, problem)) {
      stream.m_state->held = Unreadable(problem);
      return stream;
    }
  } catch (const std::bad_alloc&) {
    stream.m_state->held = Unreadable(name + ": not enough memory to decode it");
    return stream;
  }
  *stream.m_state = Opened(name, path, nullptr, head, settings);
  return stream;
}

CInputStream CInputStream::Open(const std::string& name, std::span<const uint8_t> bytes,
                                const InputSettings& settings) {
  CInputStream stream;
  stream.m_state = std::make_unique<State>();
  // Without `notAnImage` an empty input goes on to Opened(), where an empty head matches no format
  // and, unless it is to be a text image, the decoders word the refusal.
  if (bytes.empty() && settings.notAnImage) {
    stream.m_state->held = Unreadable(name + ": empty, " + kNotAnImage);
    return stream;
  }
  // Only the sniffed start is copied. The pages are read from `bytes` itself, which the caller
  // must therefore keep alive as long as the stream.
  const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                                     std::min(bytes.size(), kSniffBytes)));
  *stream.m_state = Opened(name, "", &bytes, head, settings);
  return stream;
}

CInputStream CInputStream::Open(const std::string& name, std::vector<uint8_t>&& bytes,
                                const InputSettings& settings) {
  std::vector<uint8_t> owned = std::move(bytes);
  // The bytes are given to the state only after opening, because Opened() returns a new State that
  // replaces the stream's whole one and would wipe out an `owned` set earlier.
  CInputStream stream = Open(name, std::span<const uint8_t>(owned), settings);
  // The decoder reads them where they are: moved, a vector's storage stays.
  stream.m_state->owned = std::move(owned);
  return stream;
}

CInputStream CInputStream::Failed(std::string message) {
  CInputStream stream;
  stream.m_state = std::make_unique<State>();
  stream.m_state->held = Unreadable(std::move(message));
  return stream;
}

// Goes by the caller's `head` and does not read the start of the file again for the kind, so
// ReadHead's checks on the path are not made at this point.
CInputStream CInputStream::Open(const std::string& name, const std::string& path,
                                const std::vector<uint8_t>& head, const InputSettings& settings) {
  CInputStream stream;
  stream.m_state = std::make_unique<State>();
  *stream.m_state = Opened(name, path, nullptr, head, settings);
  return stream;
}

namespace {

InputPages Drained(CInputStream&& stream) {
  InputPages out;
  out.failure = stream.Failure();
  out.message = stream.Message();
  out.times = stream.Times();
  for (InputPage page; stream.Next(page, out.times);) out.pages.push_back(std::move(page));
  return out;
}

}  // namespace

InputPages ReadInputPages(const std::string& name, const std::string& path,
                          const std::vector<uint8_t>* bytes, const InputSettings& settings) {
  return Drained(CInputStream::Open(name, path, bytes, settings));
}

// Unlike a stream, this needs `bytes` only until it returns: every page has been decoded by then,
// and an embedded JPEG is a copy.
InputPages ReadInputPages(const std::string& name, std::span<const uint8_t> bytes,
                          const InputSettings& settings) {
  return Drained(CInputStream::Open(name, bytes, settings));
}

InputPages ReadInputPages(const std::string& name, const std::string& path,
                          const std::vector<uint8_t>& head, const InputSettings& settings) {
  return Drained(CInputStream::Open(name, path, head, settings));
}

}  // namespace lumiro
