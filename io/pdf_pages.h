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

#include "io/decode.h"

namespace lumiro {

// Renders every page of the PDF in `bytes` at `dpi` in file order, handing
// each to `sink` (without a name) until `sink` returns false.  Returns kOk,
// or the failure with `problem` saying what is wrong (without the input's
// name): kCorrupt for a document or page Poppler cannot read or render,
// kCannotRead for a password-protected document, kTooLarge for a page above
// `bound` pixels (enlarged to multiples of 16).
DecodeStatus RenderPdfPages(std::span<const uint8_t> bytes, int dpi, int64_t bound,
                            const PageSink& sink, std::string& problem);

// Silences Poppler's messages on standard error, process-wide.
void SilencePoppler();

}  // namespace lumiro

#endif  // LUMIRO_IO_PDF_PAGES_H
