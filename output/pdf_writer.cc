// pdf_writer.cc - the pages, images and invisible words through libharu.
#include "output/pdf_writer.h"

#include <hpdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <vector>

#include "output/baseline.h"
#include "output/utf8.h"
#include "output/word_grouping.h"

#ifndef LUMIRO_VERSION
#define LUMIRO_VERSION "unknown"
#endif

namespace lumiro {
namespace {

// Stands in when a page's resolution is unknown: 72 / 300 makes a pixel 0.24 points.
constexpr double kDefaultDpi = 300.0;

// The code points of Windows-1252 from 0x80 to 0x9F (0: none there).
constexpr char16_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ASCII and the upper Latin-1 range keep their values and the rest is looked up: U+2019 sits at
// index 18 and becomes 0x92. The test for 0 keeps U+0000 from matching an unused slot, so no NUL
// gets into text that is later passed as a C string. Whatever has no place in the encoding becomes
// "?".
char WinAnsi(const CodePoint& cp) {
  if (!cp.valid) return '?';
  if (cp.value >= 0x20 && cp.value < 0x7F) return static_cast<char>(cp.value);
  if (cp.value >= 0xA0 && cp.value <= 0xFF) return static_cast<char>(cp.value);
  for (int k = 0; k < 32; ++k)
    if (kWinAnsiHigh[k] != 0 && kWinAnsiHigh[k] == cp.value) return static_cast<char>(0x80 + k);
  return '?';
}

// Gives one byte per code point; NextCodePoint moves `pos` on.
std::string ToWinAnsi(std::string_view utf8) {
  std::string out;
  size_t pos = 0;
  while (pos < utf8.size()) out += WinAnsi(NextCodePoint(utf8, pos));
  return out;
}

// libharu reports a failure to this handler, then returns an error status.
void OnError(HPDF_STATUS code, HPDF_STATUS detail, void* data) {
  auto* error = static_cast<std::string*>(data);
  if (!error->empty()) return;  // the first one says most
  char text[80];
  std::snprintf(text, sizeof text, "libharu error 0x%04X (detail %u)", static_cast<unsigned>(code),
                static_cast<unsigned>(detail));
  *error = text;
}

// Packs 0/255 levels into rows of bits, 1 for white (DeviceGray, 0 black).
std::vector<uint8_t> PackBits(std::span<const uint8_t> levels, int width, int height) {
  // Each row starts on a new byte: a width of 10 needs 2 bytes, and pixel 9 is bit 0x40 of the
  // second. Any level but 0 counts as white, so IsBilevel is asked first.
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> bits(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = levels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint8_t* out = bits.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x)
      if (row[x] != 0) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  return bits;
}

}  // namespace

bool IsBilevel(std::span<const uint8_t> levels) {
  return std::all_of(levels.begin(), levels.end(), [](uint8_t v) { return v == 0 || v == 255; });
}

// `error` is also the document's failed state: while it holds text, AddPage and Finish refuse to
// work. libharu keeps its address, so it must not move while `doc` exists.
struct CPdfDocument::State {
  std::string error;  // libharu's first error
  HPDF_Doc doc = nullptr;
  HPDF_Font font = nullptr;
};

// A failure here is not reported at once; `doc` or `font` stays null and the first AddPage returns
// the error.
CPdfDocument::CPdfDocument() : m_state(std::make_unique<State>()) {
  m_state->doc = HPDF_New(&OnError, &m_state->error);
  if (m_state->doc == nullptr) return;
  HPDF_SetCompressionMode(m_state->doc, HPDF_COMP_ALL);
  HPDF_SetInfoAttr(m_state->doc, HPDF_INFO_CREATOR, "lumiro " LUMIRO_VERSION);
  m_state->font = HPDF_GetFont(m_state->doc, "Helvetica", "WinAnsiEncoding");
}

// The font and the pictures belong to the document and go with it. This runs before m_state is
// destroyed, so the error handler's string outlives the document.
CPdfDocument::~CPdfDocument() {
  if (m_state->doc != nullptr) HPDF_Free(m_state->doc);
}

namespace {

// The words of `result` on `page`, in points with the origin at the page's
// lower-left corner: `scale` points a pixel, `pageHeight` points high.
void DrawWords(HPDF_Page pdfPage, HPDF_Font font, const PageResult& result, const PageInfo& info,
               double scale, double pageHeight) {
  const std::vector<Line> lines = PageLines(result, info);
  if (lines.empty()) return;
  const double angle = result.textAngle * std::numbers::pi / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  // Which corner of a box the text starts at: the lower left of upright text.
  const int quarter = ((static_cast<int>(std::lround(result.textAngle / 90.0)) % 4) + 4) % 4;
  HPDF_Page_BeginText(pdfPage);
  // Invisible text can be searched and selected without showing over the picture.
  HPDF_Page_SetTextRenderingMode(pdfPage, HPDF_INVISIBLE);
  for (const Line& line : lines) {
    const bool sideways = quarter % 2 == 1;
    const double lineHeight = (sideways ? line.box.Width() : line.box.Height()) * scale;
    // Keeps the size in a range libharu accepts; a refused size would be recorded as an error and
    // fail the page.
    const double size = std::clamp(lineHeight, 1.0, 600.0);
    HPDF_Page_SetFontAndSize(pdfPage, font, static_cast<HPDF_REAL>(size));
    // The baseline is measured along the image's rows, so it serves upright text only.
    const std::optional<Baseline> baseline = quarter == 0 ? LineBaseline(result, line) : std::nullopt;
    for (size_t w = 0; w < line.words.size(); ++w) {
      const Word& word = line.words[w];
      const bool last = w + 1 == line.words.size();
      // The trailing space separates the words for programs that extract the text, and the word's
      // extent below reaches to the next word so as to cover it.
      const std::string text = ToWinAnsi(word.text) + (last ? "" : " ");
      // The word's extent along the line, in pixels: to the next word's start.
      const ComponentBox& b = word.box;
      double along = 0;
      double x = 0, y = 0;  // the text's start in page pixels (y downwards)
      switch (quarter) {
        case 0: {
          // A word starting at column 100 before one at 160 extends over 60 pixels; as the last
          // word, ending at column 149, over 50.
          along = (last ? b.right + 1 : line.words[w + 1].box.left) - b.left;
          x = b.left;
          y = line.box.bottom + 1.0;
          // The offset counts from the lower edge of the line's box, where y already stands, and
          // the slope from its left edge. The line is taken at the word's centre.
          if (baseline)
            y += baseline->offset + baseline->slope * ((b.left + b.right + 1) / 2.0 - line.box.left);
          break;
        }
        case 1:  // reading upwards
          along = b.bottom + 1 - (last ? b.top : line.words[w + 1].box.bottom + 1);
          x = b.right + 1.0;
          y = b.bottom + 1.0;
          break;
        case 2:  // upside down, reading leftwards
          along = b.right + 1 - (last ? b.left : line.words[w + 1].box.right + 1);
          x = b.right + 1.0;
          y = line.box.top;
          break;
        default:  // reading downwards
          along = (last ? b.bottom + 1 : line.words[w + 1].box.top) - b.top;
          x = b.left;
          y = b.top;
          break;
      }
      // Overlapping words can make the extent zero or negative; one pixel at least keeps the text
      // from collapsing or being mirrored.
      along = std::max(along, 1.0) * scale;
      // Measured in the font and size set for this line, so it must follow
      // HPDF_Page_SetFontAndSize.
      const double natural = HPDF_Page_TextWidth(pdfPage, text.c_str());
      const double stretch = natural > 0 ? along / natural : 1.0;
      // Only the reading direction is stretched; the glyphs' height stays that of the font size.
      // PDF counts y upwards, so the start is flipped: on a page 792 points high at 0.24 points a
      // pixel, y = 300 lands at 792 - 72 = 720.
      HPDF_Page_SetTextMatrix(pdfPage, static_cast<HPDF_REAL>(stretch * c),
                              static_cast<HPDF_REAL>(stretch * s), static_cast<HPDF_REAL>(-s),
                              static_cast<HPDF_REAL>(c), static_cast<HPDF_REAL>(x * scale),
                              static_cast<HPDF_REAL>(pageHeight - y * scale));
      HPDF_Page_ShowText(pdfPage, text.c_str());
    }
  }
  HPDF_Page_EndText(pdfPage);
}

}  // namespace

// Returns false with a reason and leaves m_pages as it was when the page cannot be made. An error
// libharu has recorded remains, so later calls fail with the same text.
bool CPdfDocument::AddPage(const PageResult& result, const PageInfo& info, const PdfImage& image,
                           std::string& error) {
  State& st = *m_state;
  if (st.doc == nullptr || st.font == nullptr || !st.error.empty()) {
    error = st.error.empty() ? "libharu could not start a document" : st.error;
    return false;
  }
  if (info.width <= 0 || info.height <= 0) {
    error = "a page of " + std::to_string(info.width) + " x " + std::to_string(info.height) +
            " pixels";
    return false;
  }
  // Widened before multiplying, since the product of two ints could overflow.
  const size_t pixels = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
  if (!image.grey.empty() && image.grey.size() != pixels) {
    error = "the page's picture does not hold its " + std::to_string(info.width) + " x " +
            std::to_string(info.height) + " levels";
    return false;
  }
  // Points per pixel, within the largest page (14400 points).
  double dpi = info.dpi > 0 ? info.dpi : kDefaultDpi;
  // 14400 points are 200 inches, so the resolution is raised until neither side is longer. An
  // image 90000 pixels wide at 300 dpi is taken as 450 dpi and comes out exactly 14400 points
  // wide.
  dpi = std::max({dpi, info.width / 200.0, info.height / 200.0});
  const double scale = 72.0 / dpi;
  const double width = info.width * scale, height = info.height * scale;

  HPDF_Image picture = nullptr;
  if (!image.jpeg.empty()) {
    picture = HPDF_LoadJpegImageFromMem(st.doc, image.jpeg.data(),
                                        static_cast<HPDF_UINT>(image.jpeg.size()));
    // With levels to fall back on, a bad JPEG is no failure. Both libharu's status and our copy
    // must be cleared, or the check after drawing would still refuse the page.
    if (picture == nullptr && !image.grey.empty()) {  // the levels instead
      HPDF_ResetError(st.doc);
      st.error.clear();
    }
  }
  // Colour is used only when no JPEG was given; after a JPEG that failed, the grey levels are
  // next.
  if (picture == nullptr && image.jpeg.empty() && image.rgb.size() == 3 * pixels) {
    picture = HPDF_LoadRawImageFromMem(st.doc, image.rgb.data(), static_cast<HPDF_UINT>(info.width),
                                       static_cast<HPDF_UINT>(info.height), HPDF_CS_DEVICE_RGB, 8);
  }
  if (picture == nullptr && !image.grey.empty()) {
    // Pure black and white takes one bit a pixel instead of eight.
    if (IsBilevel(image.grey)) {
      const std::vector<uint8_t> bits = PackBits(image.grey, info.width, info.height);
      picture = HPDF_Image_LoadRaw1BitImageFromMem(
          st.doc, bits.data(), static_cast<HPDF_UINT>(info.width),
          static_cast<HPDF_UINT>(info.height), static_cast<HPDF_UINT>((info.width + 7) / 8),
          HPDF_TRUE, HPDF_TRUE);
    } else {
      picture = HPDF_LoadRawImageFromMem(st.doc, image.grey.data(),
                                         static_cast<HPDF_UINT>(info.width),
                                         static_cast<HPDF_UINT>(info.height), HPDF_CS_DEVICE_GRAY,
                                         8);
    }
  }
  if ((!image.jpeg.empty() || !image.grey.empty()) && picture == nullptr) {
    error = "the picture cannot be embedded: " + st.error;
    return false;
  }
  HPDF_Page page = HPDF_AddPage(st.doc);
  if (page != nullptr) {
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(width));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(height));
    // Drawn before the words and over the whole page, which lines the picture up with the text
    // placed by the same scale.
    if (picture != nullptr)
      HPDF_Page_DrawImage(page, picture, 0, 0, static_cast<HPDF_REAL>(width),
                          static_cast<HPDF_REAL>(height));
    if (result.Ok()) DrawWords(page, st.font, result, info, scale, height);
  }
  // The statuses of the drawing calls are not looked at one by one; the handler has collected the
  // first failure of any of them.
  if (!st.error.empty()) {
    error = st.error;
    return false;
  }
  ++m_pages;
  return true;
}

bool CPdfDocument::Finish(std::string& pdf, std::string& error) {
  State& st = *m_state;
  // The order matters: the document is written only when it exists and no earlier error is
  // recorded.
  if (st.doc == nullptr || !st.error.empty() || HPDF_SaveToStream(st.doc) != HPDF_OK) {
    error = st.error.empty() ? "libharu could not write the document" : st.error;
    return false;
  }
  pdf.resize(HPDF_GetStreamSize(st.doc));
  HPDF_UINT32 size = static_cast<HPDF_UINT32>(pdf.size());
  // Rewinds the stream so that reading begins at its first byte. `size` goes in as the room
  // available and comes back as the bytes delivered, which is why it is compared afterwards.
  HPDF_ResetStream(st.doc);
  HPDF_ReadFromStream(st.doc, reinterpret_cast<HPDF_BYTE*>(pdf.data()), &size);
  if (size != pdf.size()) {
    error = "libharu gave " + std::to_string(size) + " of the document's " +
            std::to_string(pdf.size()) + " bytes";
    return false;
  }
  pdf.resize(size);
  return true;
}

}  // namespace lumiro
