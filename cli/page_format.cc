// page_format.cc - the output formats of `lumiro recognize`.
#include "cli/page_format.h"

namespace lumiro::cli {

const char* FileExtension(OutputFormat format) {
  switch (format) {
    case OutputFormat::kText: return "txt";
    case OutputFormat::kTsv: return "tsv";
    case OutputFormat::kHocr: return "hocr";
  }
  return "txt";
}

bool FormatAvailable(OutputFormat format) { return format == OutputFormat::kText; }

std::string DocumentStart(OutputFormat) { return {}; }

std::string FormatPage(OutputFormat, const InputPage&, const PageResult& result, int) {
  return result.Text();
}

std::string DocumentEnd(OutputFormat) { return {}; }

}  // namespace lumiro::cli
