// input_pages.h - the one road from an input to its pages, ready to be
// read, for `lumiro`, the Python module and the tools: a file, or the bytes
// of one (standard input, a Python bytes object).
//
// The format is told from the input's first bytes, never from its name.  A
// BMP whose header says 8 bits a pixel (TakesExactBmpRoad) takes the
// in-memory import (enlarged to multiples of 16 and binarised with the
// threshold the import computes), byte for byte the page its text image
// file would hold, with the import's messages for a damaged one.  An input
// in no image format is a text image file, read with the threshold the user
// gives, when its name ends in ".txt" or the caller says so; otherwise it is
// refused (by the caller's choice, naming what it is not, or as the
// decoders refuse it).  Every other image format (BMP of other depths
// included) is decoded to grey pages by io/decode.h, each enlarged and
// binarised as the BMP import does.
#ifndef LUMIRO_IO_INPUT_PAGES_H
#define LUMIRO_IO_INPUT_PAGES_H

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/page_view.h"
#include "io/bmp_import.h"
#include "io/decode.h"
#include "io/grey_page.h"
#include "io/text_image_file.h"

namespace lumiro {

// One page ready to be read.
struct InputPage {
  std::string name;    // for messages and --outdir: "scan.tif", "scan.tif[2]"
  std::string input;   // the input's name: "scan.tif"
  int number = 1;      // 1-based, within its input
  int count = 1;       // pages of its input
  int width = 0;       // the input image's size in pixels, before the page
  int height = 0;      // was enlarged to multiples of 16
  int threshold = 0;   // the bitmaps' threshold
  ImportedPage image;  // a binarised image page, or
  TextImage text;      // the values of a text image file
  // A page decoded only in part says what was missing (GreyPage::damage); a
  // page of a multi-page input that could not be decoded, why
  // (GreyPage::failure; it has no levels and is not read).
  std::string damage, failure;
  // With InputSettings::keepPicture, what a searchable PDF shows of the
  // page: its width x height grey levels as decoded, before the threshold;
  // the file of a one-page JPEG input, embedded as it is; the resolution the
  // file states (a PDF page's: the one it was rendered at; 0 unknown).
  std::vector<uint8_t> picture;
  // A colour page's own samples besides (io/colour_samples.h; not a JPEG's).
  std::vector<uint8_t> colour;
  std::shared_ptr<const std::vector<uint8_t>> jpeg;
  int dpi = 0;

  // Where a message about the page points: "scan.tif", or "scan.tif[page 2]"
  // for a page of a multi-page input.
  std::string Where() const;
  PageView View() const;
  // Frees the page's levels (once it has been read).
  void Release();
};

// How an input is made into pages.
struct InputSettings {
  int threshold = 0;    // of a text image input
  int dpi = kAutoDpi;   // of a PDF page (io/decode.h)
  std::string workdir;  // an 8-bit BMP is imported into it (charx.txt kept)
  int threads = 2;  // the threads a page's decoding may keep busy (DecodeOptions)
  // An input in no image format is a text image file only when its name
  // ends in ".txt" (as `lumiro import` writes charx.txt) or this is set.
  bool textImage = false;
  // Any other input in no image format is refused naming what it is not
  // (`lumiro`); without, as the decoders refuse it (the Python module).
  bool notAnImage = true;
  // Text image files are taken at all (`lumiro`); the Python module takes
  // none, whatever the name.
  bool textImages = true;
  bool keepPicture = false;  // fill InputPage's picture, colour, jpeg and dpi
  bool findResolution = false;  // fill InputPage's dpi
  // Binarise image pages with their threshold (the exact road reads only
  // binary pages); without, a decoded page keeps its grey levels for a
  // reading that binarises them itself (the adaptive reading's local
  // threshold, its scaling of small text) or reads them (the line reading).
  bool binarise = true;
  // The bounds of a PDF page's rendering (DecodeOptions).
  double pdfSeconds = kDefaultPdfSeconds;
  int pdfMemoryMiB = kDefaultPdfMemoryMiB;
};

// What an input gave: its pages, or why it has none.
struct InputPages {
  enum class Failure {
    kNone,
    kUnreadable,  // cannot be opened, read or decoded: one line, exit status 2
    kTextImage,   // a text image file the run refuses: its message, status 1
  };
  Failure failure = Failure::kNone;
  std::string message;  // kUnreadable: names the input; kTextImage: the run's message
  std::vector<InputPage> pages;
  ImportTimes times;    // reading and decoding, the threshold
};

// An input whose pages are decoded one at a time, as they are taken, so
// that memory holds the page being read and not the input's every page (a
// multi-page TIFF or a PDF of any length).  Opening reads the input and
// every page's header (a PDF's: its renderer started), and decodes a
// one-page input's page, so that an input that cannot be read or decoded
// at all is known then.  A page of a multi-page input that cannot be
// decoded comes in its place with its InputPage::failure, and the pages
// after it follow.  Not thread-safe: one thread takes pages at a time.
class CInputStream {
 public:
  struct State;

  CInputStream();
  ~CInputStream();
  CInputStream(CInputStream&&) noexcept;
  CInputStream& operator=(CInputStream&&) noexcept;

  // The input at `path`, or `bytes` when given (standard input, named
  // `name`; they must outlive the stream), as ReadInputPages takes them.
  // Never throws for a bad input; thread-safe.
  static CInputStream Open(const std::string& name, const std::string& path,
                           const std::vector<uint8_t>* bytes, const InputSettings& settings);
  static CInputStream Open(const std::string& name, std::span<const uint8_t> bytes,
                           const InputSettings& settings);
  static CInputStream Open(const std::string& name, const std::string& path,
                           const std::vector<uint8_t>& head, const InputSettings& settings);
  // The bytes of an input, which the stream keeps.
  static CInputStream Open(const std::string& name, std::vector<uint8_t>&& bytes,
                           const InputSettings& settings);
  // An input that failed before it could be opened: kUnreadable, `message`.
  static CInputStream Failed(std::string message);

  InputPages::Failure Failure() const;
  const std::string& Message() const;  // as InputPages::message
  int Count() const;                   // the input's pages: 0 on a failure
  const ImportTimes& Times() const;    // opening it
  // The next page made ready, its decoding's times added to `times`; false
  // once every page has been taken.
  bool Next(InputPage& page, ImportTimes& times);

 private:
  std::unique_ptr<State> m_state;
};

// The pages of the file at `path`, or of `bytes` when given (standard
// input, named `name`), every one at once (CInputStream takes them one at
// a time).  Never throws for a bad input; thread-safe.
InputPages ReadInputPages(const std::string& name, const std::string& path,
                          const std::vector<uint8_t>* bytes, const InputSettings& settings);
// The pages of an input held in memory, named `name`.
InputPages ReadInputPages(const std::string& name, std::span<const uint8_t> bytes,
                          const InputSettings& settings);
// The same for a file whose first bytes (at most kSniffBytes) the caller
// has read: `head`, empty when they could not be read (the decoders then
// say why).
InputPages ReadInputPages(const std::string& name, const std::string& path,
                          const std::vector<uint8_t>& head, const InputSettings& settings);

// Enough of an input to tell its format (a PDF's signature may come as late
// as byte 1023).
inline constexpr size_t kSniffBytes = 1024;

// Whether an input whose first bytes are `head` takes the exact BMP road:
// a BMP whose header says 8 bits a pixel, or is too short to say.  The
// import then reads it, with its own messages for a damaged one.  The one
// answer to which BMPs take that road.
bool TakesExactBmpRoad(std::span<const uint8_t> head);

// A decoded grey page made ready as the BMP import makes a page ready:
// enlarged with white, its threshold computed, binarised (a page that could
// not be decoded keeps its failure and no levels; without `binarise` it
// keeps its grey levels); with `keepPicture` its grey levels kept as
// InputPage::picture first.  Page `number` of `count`
// of its input; its dpi the one it was rendered at, if any.
InputPage ReadyGreyPage(GreyPage&& grey, int number = 1, int count = 1, bool keepPicture = false,
                        bool binarise = true);

// The kinds of input, told from their first bytes: a BMP (of any depth),
// another image format, a text image file (no image format, and a name
// ending in ".txt" or InputSettings::textImage), or none of these.
enum class InputKind { kTextImage, kBmp, kOtherImage, kNotImage };
// The kind of the file at `path` from its first bytes; nullopt when it
// cannot be opened, is empty or is not a regular file (ReadInputPages then
// says why).
std::optional<InputKind> SniffInput(const std::string& path, bool textImage);
// The kind of standard input's bytes (a text image only with `textImage`).
InputKind SniffBytes(const std::vector<uint8_t>& bytes, bool textImage);

// "not an image (PNG, TIFF, JPEG, PNM, GIF, WebP, BMP or PDF)": why an input
// in no image format is refused.
extern const char* const kNotAnImage;

// Reads standard input whole (at most kMaxTextImageBytes).  Returns false
// with `problem` set when it cannot be read or is longer, or is a terminal
// (nobody types an image).
bool ReadStandardInput(std::vector<uint8_t>& bytes, std::string& problem);

}  // namespace lumiro

#endif  // LUMIRO_IO_INPUT_PAGES_H
