// hocr_writer.cc - the XHTML skeleton and the properties in title attributes.
#include "output/hocr_writer.h"

#include <cmath>
#include <optional>

#include "output/baseline.h"
#include "output/number_text.h"
#include "output/page_blocks.h"
#include "output/xml_text.h"
#include "output/word_grouping.h"

#ifndef LUMIRO_VERSION
#define LUMIRO_VERSION "unknown"
#endif

namespace lumiro {
namespace {

// "x0 y0 x1 y1" of an inclusive box, corners on pixel boundaries.
std::string Corners(const ComponentBox& box) {
  return std::to_string(box.left) + ' ' + std::to_string(box.top) + ' ' +
         std::to_string(box.right + 1) + ' ' + std::to_string(box.bottom + 1);
}

// A name fits the image property when it can stand between double quotes as
// a property value: no quote, no semicolon, no control character.
bool FitsImageProperty(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '"' || c == ';') return false;
  return true;
}

std::string Integer(double value) { return FixedText(std::round(value), 0); }

}  // namespace

std::string HocrDocumentStart(int pageCount) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
      "    \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
      " <head>\n"
      "  <title></title>\n"
      "  <meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\"/>\n"
      "  <meta name=\"ocr-system\" content=\"lumiro " LUMIRO_VERSION "\"/>\n"
      "  <meta name=\"ocr-capabilities\" content=\"ocr_page ocr_carea ocr_par ocr_line ocrx_word ocrp_wconf ocrp_lang\"/>\n";
  if (pageCount >= 0)
    out += "  <meta name=\"ocr-number-of-pages\" content=\"" + std::to_string(pageCount) + "\"/>\n";
  out += " </head>\n <body>\n";
  return out;
}

std::string HocrDocumentEnd() { return " </body>\n</html>\n"; }

std::string WriteHocrPage(const PageResult& result, const PageInfo& page) {
  const std::string p = std::to_string(page.pageNumber);
  std::string title;
  if (FitsImageProperty(page.name)) title += "image \"" + page.name + "\"; ";
  title += "bbox 0 0 " + std::to_string(page.width) + ' ' + std::to_string(page.height) +
           "; ppageno " + std::to_string(page.pageNumber - 1);
  if (page.dpi > 0) title += "; scan_res " + std::to_string(page.dpi) + ' ' + std::to_string(page.dpi);
  // A page read only in part says so, with what was missing where the text
  // can be a property's.
  if (!page.damage.empty())
    title += FitsImageProperty(page.damage) ? "; x_damaged \"" + page.damage + "\"" : "; x_damaged 1";
  std::string out = "  <div class=\"ocr_page\" id=\"page_" + p + "\" title=\"" + XmlEscape(title) +
                    "\">\n";
  // The angle the text stands at, on every line (where hOCR readers such as
  // OCRmyPDF's look for it).
  const std::string angle =
      result.textAngle != 0.0 ? "; textangle " + FixedText(result.textAngle, 2, true) : "";
  int lineId = 0, wordId = 0, parId = 0, blockId = 0;
  for (const Block& block : PageBlocks(result, page)) {
    out += "   <div class=\"ocr_carea\" id=\"block_" + p + '_' + std::to_string(++blockId) +
           "\" title=\"bbox " + Corners(block.box) + "\">\n";
    for (const Paragraph& paragraph : block.paragraphs) {
      out += "   <p class=\"ocr_par\" id=\"par_" + p + '_' + std::to_string(++parId) +
             "\" lang=\"" + kTextLanguage + "\" title=\"bbox " + Corners(paragraph.box) + "\">\n";
      for (const Line& line : paragraph.lines) {
        std::string lineTitle = "bbox " + Corners(line.box);
        // Only the baseline of upright letters is known in the image's rows.
        if (const std::optional<Baseline> b =
                result.textAngle == 0.0 ? LineBaseline(result, line) : std::nullopt)
          lineTitle += "; baseline " + FixedText(b->slope, 3, true) + ' ' + Integer(b->offset);
        lineTitle += angle;
        out += "   <span class=\"ocr_line\" id=\"line_" + p + '_' + std::to_string(++lineId) +
               "\" title=\"" + lineTitle + "\">";
        for (const Word& word : line.words) {
          std::string wordTitle = "bbox " + Corners(word.box) + "; x_wconf " +
                                  std::to_string(static_cast<int>(std::floor(word.confidence))) +
                                  "; x_bboxes";
          for (const ComponentBox& box : word.charBoxes) wordTitle += ' ' + Corners(box);
          out += "\n    <span class=\"ocrx_word\" id=\"word_" + p + '_' + std::to_string(++wordId) +
                 "\" title=\"" + wordTitle + "\">" + XmlEscape(word.text) + "</span>";
        }
        out += "\n   </span>\n";
      }
      out += "   </p>\n";
    }
    out += "   </div>\n";
  }
  out += "  </div>\n";
  return out;
}

std::string WriteHocr(const std::vector<std::pair<PageResult, PageInfo>>& pages) {
  std::string out = HocrDocumentStart(static_cast<int>(pages.size()));
  for (const auto& [result, info] : pages) out += WriteHocrPage(result, info);
  out += HocrDocumentEnd();
  return out;
}

}  // namespace lumiro
