// page_format.cc - the output formats of `lumiro recognize`: the page's
// text, or its words through output/ (tesseract's TSV columns, hOCR 1.2).
#include "cli/page_format.h"

#include "output/alto_writer.h"
#include "output/hocr_writer.h"
#include "output/page_info.h"
#include "output/tsv_writer.h"

namespace lumiro::cli {

// Turns a read page into the chosen output format by handing it to that format's writer. A
// document is put together from DocumentStart, one FormatPage per page and DocumentEnd, in that
// order, and all three must be given the same format for the markup to close properly.
const char* FileExtension(OutputFormat format) {
  switch (format) {
    case OutputFormat::kText: return "txt";
    case OutputFormat::kTsv: return "tsv";
    case OutputFormat::kHocr: return "hocr";
    case OutputFormat::kAlto: return "xml";
    case OutputFormat::kPdf: return "pdf";
  }
  return "txt";
}

std::string DocumentStart(OutputFormat format, int pageCount, const std::string& sourceName) {
  switch (format) {
    case OutputFormat::kText: return {};
    case OutputFormat::kTsv: return TsvHeader();
    case OutputFormat::kHocr: return HocrDocumentStart(pageCount);
    case OutputFormat::kAlto: return AltoDocumentStart(sourceName);
    case OutputFormat::kPdf: return {};
  }
  return {};
}

std::string FormatPage(OutputFormat format, const InputPage& page, const PageResult& result,
                       int pageNumber) {
  // The fields are filled by position, so their order must match the declaration of PageInfo.
  const PageInfo info{page.name, page.width, page.height, pageNumber, page.damage, page.dpi};
  switch (format) {
    case OutputFormat::kText: return result.Text();
    case OutputFormat::kTsv: return WriteTsv(result, info);
    case OutputFormat::kHocr: return WriteHocrPage(result, info);
    case OutputFormat::kAlto: return WriteAltoPage(result, info);
    // A PDF has no text form, so its start, pages and end are all empty strings here.
    case OutputFormat::kPdf: return {};
  }
  return {};
}

std::string DocumentEnd(OutputFormat format) {
  switch (format) {
    case OutputFormat::kHocr: return HocrDocumentEnd();
    case OutputFormat::kAlto: return AltoDocumentEnd();
    // Plain text, TSV and PDF have nothing to close.
    default: return {};
  }
}

}  // namespace lumiro::cli
