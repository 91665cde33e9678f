// page_sink.h - where `lumiro recognize` puts the pages it read.
//
//   standard output  each page as it is handed over (the default); an hOCR
//                    document, which names its number of pages at its
//                    start, an ALTO document, which names its source, and a
//                    PDF once every page has been read
//   -o FILE          the whole document, gathered in memory and written to a
//                    new file beside FILE that is renamed over it at the end,
//                    so FILE is never half-written; FILE is not touched when
//                    no page was read
//   -o FILE -a       each page's text appended to FILE as the desktop
//                    application appends its result file: one locked write a
//                    page, a failed write undone (io/result_file.h)
//   --outdir DIR     one document a page, DIR/NAME.EXT, each written whole
//                    and renamed into place; NAME is the input's name
//                    without its directory and extension, with -N for page
//                    N of a multi-page input ("stdin" for standard input);
//                    a PDF is one document an input, DIR/NAME.pdf, written
//                    once its last page has been read
#ifndef LUMIRO_CLI_PAGE_SINK_H
#define LUMIRO_CLI_PAGE_SINK_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/page_format.h"
#include "io/input_pages.h"
#include "engine/core/page_result.h"
#include "output/pdf_writer.h"

namespace lumiro::cli {

struct SinkSettings {
  OutputFormat format = OutputFormat::kText;
  std::string file;    // -o
  bool append = false;  // -a
  std::string outdir;  // --outdir
};

class CPageSink {
 public:
  explicit CPageSink(SinkSettings settings) : m_settings(std::move(settings)) {}

  // Checks the destination before anything is read: -o's FILE, when it
  // exists, must be a regular file, and its directory must take a new file
  // (-a: FILE itself must be writable); --outdir's DIR is created when
  // missing and must take files.  False with `error` naming it and the
  // system's reason otherwise; nothing is written.
  bool Open(std::string& error);

  // Adds a page that was read.  False with `error` set when it
  // cannot be written; the destination is then as it was before the call.
  bool Write(const InputPage& page, const PageResult& result, std::string& error);

  // Keeps the place of a page that could not be read: an empty page in the
  // formats that have pages (a TSV page row, an empty hOCR ocr_page or ALTO
  // Page, a PDF page of its picture alone), so that page N of the document
  // is page N of the inputs.  Nothing for text, nor with --outdir but in an
  // input's PDF.  False with `error` set as Write.
  bool WriteFailed(const InputPage& page, std::string& error);

  // Ends the document; for -o writes FILE.  False with `error` set when that
  // fails (FILE is then as it was).
  bool Finish(std::string& error);

 private:
  bool WriteStream(const std::string& bytes, std::string& error);
  // Whether the document is gathered and written whole at the end.
  bool Gathers() const;
  std::string OutdirPath(const InputPage& page, bool perInput) const;
  bool WriteOutdirFile(const std::string& path, const std::string& document, std::string& error);
  bool AddPdfPage(const InputPage& page, const PageResult& result, int pageNumber,
                  std::string& error);

  SinkSettings m_settings;
  std::string m_document;  // a gathered document's pages so far
  int m_pages = 0;         // pages written to the document
  int m_read = 0;          // of which pages that were read
  std::set<std::string> m_written;  // --outdir: the files of this run
  std::vector<std::string> m_names;  // the gathered pages' input names
  std::unique_ptr<CPdfDocument> m_pdf;  // the PDF being made
  bool m_pdfBroken = false;  // a page could not be added to it
};

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_PAGE_SINK_H
