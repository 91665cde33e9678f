// pdf_writer.h - a searchable PDF: each page the scanned image, with the
// words read on it laid invisibly over the image where they stand, so that
// selecting, searching and text extraction (pdftotext) give the text.
//
// Written with libharu.  A page is the image's size at its resolution
// (PageInfo::dpi; 300 when unknown), in points (1/72 inch); a page that would
// exceed the largest page PDF readers take (200 inches) is laid out at the
// resolution that brings it within.  The image is embedded without loss: a
// JPEG file as it is (DCTDecode), a colour page's samples as Flate RGB, a
// bilevel page (every level 0 or 255) as CCITT G4, other grey pages as Flate.  A page without an image (the text
// layer OCRmyPDF grafts onto its own page) holds the words alone.
//
// The words are in one font, Helvetica in WinAnsiEncoding (the characters
// Lumiro reads are all in it; any other becomes "?"), in text render mode 3
// (neither filled nor stroked): each word is drawn on its line's baseline
// (baseline.h; else the line's lower edge), at the line's height, and
// stretched along the line so that the word and the space after it reach
// the next word (the last word of a line its own box), so that readers find
// the words where the image shows them and the spaces between them.  Text
// that stands turned (PageResult::textAngle) is drawn at that angle.  A
// failed read or a page without words gives the image alone.
#ifndef LUMIRO_OUTPUT_PDF_WRITER_H
#define LUMIRO_OUTPUT_PDF_WRITER_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/core/page_result.h"
#include "output/page_info.h"

namespace lumiro {

// The picture of a page (none: the words alone).  The bytes are only read
// during AddPage.
struct PdfImage {
  // A JPEG file of the page, embedded as it is when libharu takes it.
  std::span<const uint8_t> jpeg = {};
  // The page's width x height grey levels, row 0 at the top: embedded when
  // there is no JPEG or libharu refused it, and no colour.
  std::span<const uint8_t> grey = {};
  // A colour page's width x height x 3 samples (red, green, blue; row 0 at
  // the top): embedded (Flate) before the grey when there is no JPEG.
  std::span<const uint8_t> rgb = {};
};

// Whether every level is 0 or 255 (a page embedded as CCITT G4).
bool IsBilevel(std::span<const uint8_t> levels);

// A PDF document made a page at a time.  Not thread-safe; one per document.
class CPdfDocument {
 public:
  CPdfDocument();
  ~CPdfDocument();
  CPdfDocument(const CPdfDocument&) = delete;
  CPdfDocument& operator=(const CPdfDocument&) = delete;

  // Adds a page of `page.width` x `page.height` pixels; grey levels must be
  // that many.  False with `error` set when the page cannot be added; the document is
  // then unusable.
  bool AddPage(const PageResult& result, const PageInfo& page, const PdfImage& image,
               std::string& error);

  // The document's bytes.  False with `error` set when it cannot be made.
  bool Finish(std::string& pdf, std::string& error);

  int PageCount() const { return m_pages; }

 private:
  struct State;
  std::unique_ptr<State> m_state;
  int m_pages = 0;
};

}  // namespace lumiro

#endif  // LUMIRO_OUTPUT_PDF_WRITER_H
