// pdf_render_protocol.h - what the reader and its PDF renderer process
// (io/pdf_render_main.cc) say to each other over their socket, both built
// from this one header (same machine, same byte order).
//
//   renderer -> reader, once the document is loaded: a DocumentRecord, then
//     its `text` (the problem when `status` is not kOk);
//   reader -> renderer: the 0-based index of the page to render (int32),
//     pages asked for one at a time;
//   renderer -> reader: a PageRecord, its `text` (a page's own failure when
//     status is kOk, else the problem), then for a rendered page
//     width x height grey levels, row after row.
#ifndef LUMIRO_IO_PDF_RENDER_PROTOCOL_H
#define LUMIRO_IO_PDF_RENDER_PROTOCOL_H

#include <cstdint>

namespace lumiro::pdf_render {

inline constexpr uint32_t kMagic = 0x4c505246;  // "LPRF"

struct DocumentRecord {
  uint32_t magic = kMagic;
  int32_t status = 0;  // DecodeStatus
  int32_t pages = 0;
  uint32_t textBytes = 0;
};

struct PageRecord {
  int32_t status = 0;  // DecodeStatus
  int32_t dpi = 0;
  int32_t width = 0, height = 0;  // of the levels that follow (0 x 0: none)
  uint32_t textBytes = 0;
};

// The renderer's exit statuses besides 0 (the reader closed the socket).
inline constexpr int kExitUsage = 2;   // arguments or descriptors wrong
inline constexpr int kExitMemory = 3;  // an allocation beyond the memory bound failed

// The renderer's name, installed in libexec/lumiro/ (and beside the Python
// module).
inline constexpr const char* kProgram = "lumiro-pdf-render";

// Texts longer than this are cut (a reader refuses a longer one).
inline constexpr uint32_t kMostTextBytes = 4096;

}  // namespace lumiro::pdf_render

#endif  // LUMIRO_IO_PDF_RENDER_PROTOCOL_H
