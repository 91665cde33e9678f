// alto_writer.cc - ALTO's Description, Layout and the words' Strings.
#include "output/alto_writer.h"

#include <cmath>

#include "output/number_text.h"
#include "output/page_blocks.h"
#include "output/utf8.h"
#include "output/xml_text.h"

#ifndef LUMIRO_VERSION
// The fallback has to be a string literal: AltoDocumentStart joins it to the text on either side
// by literal concatenation.
#define LUMIRO_VERSION "unknown"
#endif

namespace lumiro {
namespace {

// HPOS VPOS WIDTH HEIGHT of an inclusive box.
std::string Position(const ComponentBox& box) {
  return "HPOS=\"" + std::to_string(box.left) + "\" VPOS=\"" + std::to_string(box.top) +
         "\" WIDTH=\"" + std::to_string(box.Width()) + "\" HEIGHT=\"" +
         std::to_string(box.Height()) + '"';
}

// Cuts a final bracketed part off a name, so "a/b.tif[12]" gives "a/b.tif". What stands in the
// brackets is not checked, so "notes[old]" becomes "notes" as well; a name that ends in "]"
// without any "[" stays whole.
std::string NameWithoutPage(const std::string& name) {
  if (name.empty() || name.back() != ']') return name;
  const size_t open = name.rfind('[');
  return open == std::string::npos ? name : name.substr(0, open);
}

// Whether `word` ends a line hyphenated: something before a final "-" that
// is not itself a hyphen or a dash.
bool Hyphenated(const Word& word) {
  return word.text.size() >= 2 && word.text.back() == '-' &&
         word.text[word.text.size() - 2] != '-';
}

// WC is a share of one, so the confidence is clamped before it is divided: 92 gives "0.92" and
// anything above 100 gives "1.00".
std::string WordConfidence(const Word& word) {
  return FixedText(std::clamp(word.confidence, 0.0, 100.0) / 100.0, 2);
}

// The box of `word`'s glyphs from `first` to `last` (inclusive).
ComponentBox GlyphSpan(const Word& word, size_t first, size_t last) {
  // Requires first <= last and last within charBoxes; neither is checked.
  ComponentBox box = word.charBoxes[first];
  for (size_t k = first + 1; k <= last; ++k) box = BoxUnion(box, word.charBoxes[k]);
  return box;
}

// The counters of one page, each raised just before use so that ids start at 1. They start again
// with the next page, and the page number inside every id keeps the ids apart.
struct Ids {
  std::string page;
  int block = 0, line = 0, string = 0;
};

// Takes the next string number as a side effect, so calls must come in reading order. `word`
// supplies only the confidence; box and content may cover just a part of it. `content` is escaped
// here but `extra` is inserted as it stands: the caller escapes it and begins it with a space.
std::string StringElement(Ids& ids, const ComponentBox& box, const std::string& content,
                          const Word& word, const std::string& extra) {
  return "       <String ID=\"string_" + ids.page + '_' + std::to_string(++ids.string) + "\" " +
         Position(box) + " CONTENT=\"" + XmlEscape(content) + "\" WC=\"" + WordConfidence(word) +
         '"' + extra + "/>\n";
}

}  // namespace

std::string AltoSourceName(const std::vector<PageInfo>& pages) {
  if (pages.empty()) return {};
  const std::string first = NameWithoutPage(pages.front().name);
  // One page from another input is enough to give up the name, and AltoDocumentStart then leaves
  // the source element out.
  for (const PageInfo& p : pages)
    if (NameWithoutPage(p.name) != first) return {};
  return first;
}

// Ends with <Layout> still open; AltoDocumentEnd closes it after the last page.
std::string AltoDocumentStart(const std::string& sourceName) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<alto xmlns=\"http://www.loc.gov/standards/alto/ns-v4#\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"http://www.loc.gov/standards/alto/ns-v4# "
      "http://www.loc.gov/standards/alto/v4/alto-4-4.xsd\">\n"
      " <Description>\n"
      "  <MeasurementUnit>pixel</MeasurementUnit>\n";
  if (!sourceName.empty())
    out += "  <sourceImageInformation>\n   <fileName>" + XmlEscape(sourceName) +
           "</fileName>\n  </sourceImageInformation>\n";
  out +=
      "  <Processing ID=\"processing_1\">\n"
      "   <processingSoftware>\n"
      "    <softwareName>lumiro</softwareName>\n"
      "    <softwareVersion>" LUMIRO_VERSION "</softwareVersion>\n"
      "   </processingSoftware>\n"
      "  </Processing>\n"
      " </Description>\n"
      " <Layout>\n";
  return out;
}

std::string AltoDocumentEnd() { return " </Layout>\n</alto>\n"; }

std::string WriteAltoPage(const PageResult& result, const PageInfo& page) {
  Ids ids{std::to_string(page.pageNumber)};
  const std::string size = "WIDTH=\"" + std::to_string(page.width) + "\" HEIGHT=\"" +
                           std::to_string(page.height) + '"';
  std::string out = "  <Page ID=\"page_" + ids.page + "\" PHYSICAL_IMG_NR=\"" + ids.page + "\" " +
                    size + ">\n   <PrintSpace HPOS=\"0\" VPOS=\"0\" " + size + ">\n";
  const std::string rotation =
      result.textAngle != 0.0 ? " ROTATION=\"" + FixedText(result.textAngle, 2, true) + '"' : "";
  // A failed read yields no blocks, which leaves the PrintSpace empty.
  for (const Block& block : PageBlocks(result, page)) {
    out += "    <TextBlock ID=\"block_" + ids.page + '_' + std::to_string(++ids.block) + "\" " +
           Position(block.box) + rotation + " LANG=\"" + kTextLanguage + "\">\n";
    // Flattening the paragraphs lets a hyphenated word continue across a paragraph boundary. Lines
    // and `carried` belong to one block, so it never continues into the next block. The pointers
    // stay valid because the block is not changed here.
    std::vector<const Line*> lines;
    for (const Paragraph& p : block.paragraphs)
      for (const Line& line : p.lines) lines.push_back(&line);
    std::string carried;  // the whole word a hyphen split at the end of the line before
    for (size_t l = 0; l < lines.size(); ++l) {
      const Line& line = *lines[l];
      out += "     <TextLine ID=\"line_" + ids.page + '_' + std::to_string(++ids.line) + "\" " +
             Position(line.box) + ">\n";
      std::string hyphen;
      for (size_t w = 0; w < line.words.size(); ++w) {
        const Word& word = line.words[w];
        const bool last = w + 1 == line.words.size();
        // Boxes are inclusive: with the word before ending at column 49 and this one starting at
        // 58, the space is 58 - 49 - 1 = 8 wide and starts at 50. Touching or overlapping words
        // give 0.
        if (w > 0) {
          const ComponentBox& before = line.words[w - 1].box;
          const int gap = std::max(word.box.left - before.right - 1, 0);
          out += "       <SP WIDTH=\"" + std::to_string(gap) + "\" HPOS=\"" +
                 std::to_string(before.right + 1) + "\" VPOS=\"" + std::to_string(line.box.top) +
                 "\"/>\n";
        }
        // On the last line of a block there is nothing to join, so the word keeps its hyphen in
        // CONTENT.
        if (last && l + 1 < lines.size() && Hyphenated(word)) {
          // The hyphen is one byte of UTF-8 and the last box is its own. "exam-" before "ple"
          // gives the part "exam" over boxes 0 to 3, the whole "example" and box 4 for the <HYP>.
          // Hyphenated guarantees a character before the hyphen, so glyphs - 2 cannot wrap as long
          // as there is a box per code point.
          const std::string part = word.text.substr(0, word.text.size() - 1);
          // Relies on every line having at least one word.
          const Word& next = lines[l + 1]->words.front();
          const size_t glyphs = word.charBoxes.size();
          std::string whole = part + next.text;
          out += StringElement(ids, GlyphSpan(word, 0, glyphs - 2), part, word,
                               " SUBS_TYPE=\"HypPart1\" SUBS_CONTENT=\"" + XmlEscape(whole) + '"');
          const ComponentBox& h = word.charBoxes.back();
          hyphen = "       <HYP " + Position(h) + " CONTENT=\"-\"/>\n";
          carried = std::move(whole);
          continue;
        }
        std::string extra;
        if (w == 0 && !carried.empty())
          extra = " SUBS_TYPE=\"HypPart2\" SUBS_CONTENT=\"" + XmlEscape(carried) + '"';
        out += StringElement(ids, word.box, word.text, word, extra);
        // Without this the first word of the line after next would be marked as a second part too.
        if (w == 0) carried.clear();
      }
      out += hyphen + "     </TextLine>\n";
    }
    out += "    </TextBlock>\n";
  }
  out += "   </PrintSpace>\n  </Page>\n";
  return out;
}

// The source name stands in the Description, ahead of all pages, so the infos are gathered before
// any page is written.
std::string WriteAlto(const std::vector<std::pair<PageResult, PageInfo>>& pages) {
  std::vector<PageInfo> infos;
  for (const auto& [result, info] : pages) infos.push_back(info);
  std::string out = AltoDocumentStart(AltoSourceName(infos));
  for (const auto& [result, info] : pages) out += WriteAltoPage(result, info);
  return out + AltoDocumentEnd();
}

}  // namespace lumiro
