// tsv_writer.cc - rows of the page, its block and paragraph, lines and words.
#include "output/tsv_writer.h"

#include <vector>

#include "output/number_text.h"
#include "output/page_blocks.h"

namespace lumiro {
namespace {

// Flattens the tree that PageBlocks returns into tab-separated text, each parent's row ahead of
// its children's. WriteTsv walks blocks, paragraphs, lines and words in nested loops and hands
// AppendRow a place, a box, a confidence and a text. In a place, the numbers deeper than the row's
// own level stay 0, so counting starts at 1.
struct RowPlace {
  int level, page, block, paragraph, line, word;
};

void AppendRow(std::string& out, const RowPlace& at, int left, int top, int width, int height,
               const std::string& conf, const std::string& text) {
  // The order here must match the column names in TsvHeader.
  for (int v : {at.level, at.page, at.block, at.paragraph, at.line, at.word, left, top, width,
                height}) {
    out += std::to_string(v);
    out += '\t';
  }
  out += conf;
  out += '\t';
  // Goes in unescaped, so a tab or line break in it would split the row; GroupWords ends a word at
  // both.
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
  const int n = page.pageNumber;
  std::string out;
  // Written before the blocks are looked at, so it remains when there are none.
  AppendRow(out, {1, n, 0, 0, 0, 0}, 0, 0, page.width, page.height, "-1", "");
  const std::vector<Block> blocks = PageBlocks(result, page);
  for (size_t b = 0; b < blocks.size(); ++b) {
    const int blockNum = static_cast<int>(b) + 1;
    AppendRow(out, {2, n, blockNum, 0, 0, 0}, blocks[b].box, "-1", "");
    for (size_t p = 0; p < blocks[b].paragraphs.size(); ++p) {
      const Paragraph& paragraph = blocks[b].paragraphs[p];
      const int parNum = static_cast<int>(p) + 1;
      AppendRow(out, {3, n, blockNum, parNum, 0, 0}, paragraph.box, "-1", "");
      for (size_t l = 0; l < paragraph.lines.size(); ++l) {
        const Line& line = paragraph.lines[l];
        const int lineNum = static_cast<int>(l) + 1;
        AppendRow(out, {4, n, blockNum, parNum, lineNum, 0}, line.box, "-1", "");
        for (size_t w = 0; w < line.words.size(); ++w) {
          // The third word on the first line of page 1's only paragraph starts 5 1 1 1 1 3.
          AppendRow(out, {5, n, blockNum, parNum, lineNum, static_cast<int>(w) + 1},
                    line.words[w].box, FixedText(line.words[w].confidence, 6), line.words[w].text);
        }
      }
    }
  }
  return out;
}

}  // namespace lumiro
