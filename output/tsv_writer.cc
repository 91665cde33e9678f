// tsv_writer.cc - rows of the page, its block and paragraph, lines and words.
#include "output/tsv_writer.h"

#include <vector>

#include "output/number_text.h"
#include "output/word_grouping.h"

namespace lumiro {
namespace {

// Turns one page's lines and words into tab-separated rows, from the page row down to the words.
// WriteTsv gets clipped boxes from PageLines and appends each finished row to one string, so the
// order of the calls is the order of the rows. The AppendRow that takes a box converts its
// inclusive corners to a size and passes on to the other, which does the writing.
struct RowPlace {
  int level, page, block, paragraph, line, word;
};

// conf and text are written unescaped, so neither may hold a tab or line break; GroupWords ends a
// word at both.
void AppendRow(std::string& out, const RowPlace& at, int left, int top, int width, int height,
               const std::string& conf, const std::string& text) {
  for (int v : {at.level, at.page, at.block, at.paragraph, at.line, at.word, left, top, width,
                height}) {
    out += std::to_string(v);
    out += '\t';
  }
  out += conf;
  out += '\t';
  out += text;
  out += '\n';
}

void AppendRow(std::string& out, const RowPlace& at, const ComponentBox& box,
               const std::string& conf, const std::string& text) {
  AppendRow(out, at, box.left, box.top, box.Width(), box.Height(), conf, text);
}

}  // namespace

std::string TsvHeader() {
  return "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf"
         "\ttext\n";
}

std::string WriteTsv(const PageResult& result, const PageInfo& page) {
  const std::vector<Line> lines = PageLines(result, page);
  const int n = page.pageNumber;
  std::string out;
  AppendRow(out, {1, n, 0, 0, 0, 0}, 0, 0, page.width, page.height, "-1", "");
  if (lines.empty()) return out;
  // Seeding with a real line's box needs at least one line, which the return above ensures.
  ComponentBox all = lines.front().box;
  for (const Line& line : lines) all = BoxUnion(all, line.box);
  AppendRow(out, {2, n, 1, 0, 0, 0}, all, "-1", "");
  AppendRow(out, {3, n, 1, 1, 0, 0}, all, "-1", "");
  for (size_t l = 0; l < lines.size(); ++l) {
    const int lineNum = static_cast<int>(l) + 1;
    AppendRow(out, {4, n, 1, 1, lineNum, 0}, lines[l].box, "-1", "");
    for (size_t w = 0; w < lines[l].words.size(); ++w) {
      const Word& word = lines[l].words[w];
      // Word numbers restart on each line: the second word of the third line gets 5, n, 1, 1, 3,
      // 2.
      AppendRow(out, {5, n, 1, 1, lineNum, static_cast<int>(w) + 1}, word.box,
                FixedText(word.confidence, 6), word.text);
    }
  }
  return out;
}

}  // namespace lumiro
