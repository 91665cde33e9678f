// pdf_pages.h - the pages of a PDF rendered in grey with Poppler.
//
// Each page's size in pixels is its crop box in points x dpi / 72 (rounded
// up, its rotation changing nothing to the count); it is checked against the
// page bound before the page is rendered.  Pages are rendered in 8-bit grey
// with anti-aliased lines and text, on white paper.
#ifndef LUMIRO_IO_PDF_PAGES_H
#define LUMIRO_IO_PDF_PAGES_H

#include <cstdint>
#include <span>
#include <string>

#include "io/decode_options.h"

namespace lumiro {

// Renders every page of the PDF in `bytes` at `dpi` in file order, handing
// each to `sink` (without a name) until `sink` returns false.  With `dpi`
// kAutoDpi, a page that is one scanned image is rendered at the image's
// resolution (pdf_image_dpi.h), held to kMinDpi..kMaxDpi, any other page at
// kDefaultDpi.  A page above `bound` pixels (enlarged to multiples of 16) is
// handed over as a GreyPage whose `failure` gives its size and the largest
// --dpi that would fit, and the pages after it are still rendered.  Returns
// kOk, or the failure with `problem` saying what is wrong (without the
// input's name): kCorrupt for a document or page Poppler cannot read or
// render, kCannotRead for a password-protected document.
DecodeStatus RenderPdfPages(std::span<const uint8_t> bytes, int dpi, int64_t bound,
                            const PageSink& sink, std::string& problem);

// Silences Poppler's messages on standard error, process-wide.
void SilencePoppler();

}  // namespace lumiro

#endif  // LUMIRO_IO_PDF_PAGES_H
