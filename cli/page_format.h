// page_format.h - a read page in the output format asked for: plain text,
// tesseract's TSV columns, hOCR or ALTO (a searchable PDF, which is not
// text, is made by the page sink).
//
// A document (standard output, the -o file, one --outdir file) is its start,
// then each page in reading order, then its end; a page of text is exactly
// what the run writes for that page alone.
#ifndef LUMIRO_CLI_PAGE_FORMAT_H
#define LUMIRO_CLI_PAGE_FORMAT_H

#include <string>

#include "io/input_pages.h"
#include "engine/core/page_result.h"

namespace lumiro::cli {

enum class OutputFormat { kText, kTsv, kHocr, kAlto, kPdf };

// "txt", "tsv", "hocr", "xml" (ALTO), "pdf".
const char* FileExtension(OutputFormat format);
// The document's start; `pageCount` is its number of pages, -1 when it is
// not known before the last page; `sourceName` the input all its pages come
// from (empty: several).
std::string DocumentStart(OutputFormat format, int pageCount, const std::string& sourceName);
// `pageNumber` is the page's number in the document, from 1.
std::string FormatPage(OutputFormat format, const InputPage& page, const PageResult& result,
                       int pageNumber);
std::string DocumentEnd(OutputFormat format);

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_PAGE_FORMAT_H
