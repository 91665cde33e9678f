// pdf_pages.h - the pages of a PDF rendered in grey with Poppler: what the
// renderer process (io/pdf_render_main.cc) runs, never the reader itself
// (io/pdf_renderer.h hands the pages over, each under its bounds).
//
// Each page's size in pixels is its crop box in points x dpi / 72 (rounded
// up, its rotation changing nothing to the count); it is checked against the
// page bound before the page is rendered.  Pages are rendered in 8-bit grey
// with anti-aliased lines and text, on white paper.
#ifndef LUMIRO_IO_PDF_PAGES_H
#define LUMIRO_IO_PDF_PAGES_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "io/decode_options.h"

namespace poppler {
class document;
}

namespace lumiro {

class CPopplerDocument {
 public:
  CPopplerDocument();
  ~CPopplerDocument();
  CPopplerDocument(const CPopplerDocument&) = delete;
  CPopplerDocument& operator=(const CPopplerDocument&) = delete;

  // Loads the PDF file at `path`, read as far as each page needs, to be
  // rendered at `dpi`.  With `dpi` kAutoDpi, a page that is one scanned
  // image is rendered at the image's resolution (pdf_image_dpi.h), held to
  // kMinDpi..kMaxDpi, any other page at kDefaultDpi.  Returns kOk with at
  // least one page, or the failure with `problem` saying what is wrong
  // (without the input's name): kCorrupt for a document Poppler cannot
  // read, kCannotRead for a password-protected one.
  DecodeStatus Load(const std::string& path, int dpi, std::string& problem);
  int Pages() const { return m_count; }

  // Renders page `index` (0-based).  kOk with `page` (without a name): a
  // page above `bound` pixels (enlarged to multiples of 16) comes without
  // levels, its `failure` giving its size and the largest --dpi that would
  // fit.  kCorrupt with `problem` ("cannot be read", "cannot be rendered")
  // for a page Poppler cannot read or render.
  DecodeStatus Render(int index, int64_t bound, GreyPage& page, std::string& problem);

 private:
  std::unique_ptr<poppler::document> m_doc;
  int m_count = 0, m_dpi = kAutoDpi;
  std::vector<double> m_imageDpi;
};

// Silences Poppler's messages on standard error, process-wide.
void SilencePoppler();

}  // namespace lumiro

#endif  // LUMIRO_IO_PDF_PAGES_H
