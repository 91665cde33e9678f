// hocr_writer.cc - the XHTML skeleton, properties in title attributes, and
// XML escaping.
#include "output/hocr_writer.h"

#include <cmath>
#include <optional>

#include "output/baseline.h"
#include "output/number_text.h"
#include "output/utf8.h"
#include "output/word_grouping.h"

#ifndef LUMIRO_VERSION
#define LUMIRO_VERSION "unknown"
#endif

namespace lumiro {
namespace {

// True for the code points an XML 1.0 document may hold.
bool XmlAllows(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// `text` as XML character data or attribute value: the five markup
// characters as entities, malformed UTF-8 and forbidden code points as
// U+FFFD (one for one, so glyph counts hold).
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const CodePoint cp = NextCodePoint(text, pos);
    switch (cp.value) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += cp.valid && XmlAllows(cp.value) ? cp.bytes : kReplacementUtf8;
    }
  }
  return out;
}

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
      "  <meta name=\"ocr-capabilities\" content=\"ocr_page ocr_line ocrx_word ocrp_wconf\"/>\n";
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
  // A page read only in part says so, with what was missing where the text
  // can be a property's.
  if (!page.damage.empty())
    title += FitsImageProperty(page.damage) ? "; x_damaged \"" + page.damage + "\"" : "; x_damaged 1";
  std::string out = "  <div class=\"ocr_page\" id=\"page_" + p + "\" title=\"" + Escape(title) +
                    "\">\n";
  int wordId = 0;
  const std::vector<Line> lines = PageLines(result, page);
  for (size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    std::string lineTitle = "bbox " + Corners(line.box);
    if (const std::optional<Baseline> b = EstimateBaseline(line))
      lineTitle += "; baseline " + FixedText(b->slope, 3, true) + ' ' + Integer(b->offset);
    out += "   <span class=\"ocr_line\" id=\"line_" + p + '_' + std::to_string(l + 1) +
           "\" title=\"" + lineTitle + "\">";
    for (const Word& word : line.words) {
      std::string wordTitle = "bbox " + Corners(word.box) + "; x_wconf " +
                              std::to_string(static_cast<int>(std::floor(word.confidence))) +
                              "; x_bboxes";
      for (const ComponentBox& box : word.charBoxes) wordTitle += ' ' + Corners(box);
      out += "\n    <span class=\"ocrx_word\" id=\"word_" + p + '_' + std::to_string(++wordId) +
             "\" title=\"" + wordTitle + "\">" + Escape(word.text) + "</span>";
    }
    out += "\n   </span>\n";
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
