// pdf_renderer.h - a PDF's pages rendered in a process of their own
// (lumiro-pdf-render, io/pdf_render_main.cc), one page at a time as they are
// asked for, each under a bound of processor time, time by the clock and
// memory, as OCRmyPDF runs Ghostscript.  Poppler and qpdf are loaded in that
// process alone, and a page that crashes them ends that process alone.
//
// A page past a bound, or whose rendering crashed, comes back without levels
// with its GreyPage::failure naming the bound (or the crash); the renderer
// is started again for the pages after it.  The program is found beside the
// code that runs this (the Python module's directory), or in
// libexec/lumiro/ one or two directories above it (an installed `lumiro`
// in bin/, the build tree's programs), or in the installation's libexec.
#ifndef LUMIRO_IO_PDF_RENDERER_H
#define LUMIRO_IO_PDF_RENDERER_H

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "io/decode_options.h"
#include "io/pdf_render_protocol.h"

namespace lumiro {

class CPdfRenderer {
 public:
  CPdfRenderer() = default;
  ~CPdfRenderer();
  CPdfRenderer(const CPdfRenderer&) = delete;
  CPdfRenderer& operator=(const CPdfRenderer&) = delete;

  // Starts the renderer on the PDF in `bytes` (copied: they need not
  // outlive this), pages rendered at options.dpi (as CPopplerDocument::Load)
  // and held to `bound` pixels, each under options' bounds.  kOk with
  // Pages() >= 1, or the failure with `problem` (without the input's name).
  DecodeStatus Open(std::span<const uint8_t> bytes, const DecodeOptions& options, int64_t bound,
                    std::string& problem);
  // The same for the PDF file open as `document` (a regular file; taken
  // over, closed by this), which the renderer maps: the reader never reads
  // it.
  DecodeStatus Open(int document, const DecodeOptions& options, int64_t bound,
                    std::string& problem);
  int Pages() const { return m_pages; }

  // Renders page `index` (0-based): kOk with `page` (without a name; a page
  // past a bound, too large or crashing the renderer with its `failure`),
  // or kCorrupt with `problem` ("cannot be read", "cannot be rendered").
  DecodeStatus Render(int index, GreyPage& page, std::string& problem);

 private:
  enum class Wait { kDone, kTimeout, kEnded };
  bool Start(std::string& problem);
  Wait Receive(void* data, size_t bytes, double deadline);
  Wait ReceiveDocument(pdf_render::DocumentRecord& header, std::string& text);
  // Stops the renderer (killed when `kill`) and says how it ended.
  std::string Stop(bool kill, Wait why);

  int m_pdf = -1;     // the document (its file, or a memory file) the renderer maps
  int m_socket = -1;  // to the renderer
  pid_t m_pid = -1;
  int m_pages = 0;
  int m_dpi = kAutoDpi;
  int64_t m_bound = 0;
  double m_seconds = 0;
  int m_memoryMiB = 0;
};

// Where lumiro-pdf-render was found; empty when it was not.
const std::string& PdfRendererPath();

}  // namespace lumiro

#endif  // LUMIRO_IO_PDF_RENDERER_H
