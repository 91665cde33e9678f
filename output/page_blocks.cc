// page_blocks.cc - lines into the page result's paragraphs, or one of all.
#include "output/page_blocks.h"

namespace lumiro {
namespace {

// The first line sets the box outright, since a union with the empty paragraph's default box could
// stretch it. The box has to be read before the line is moved away.
void AddLine(Paragraph& paragraph, Line&& line) {
  paragraph.box = paragraph.lines.empty() ? line.box : BoxUnion(paragraph.box, line.box);
  paragraph.lines.push_back(std::move(line));
}

// `blocks` without the empty paragraphs and blocks, with their boxes.
std::vector<Block> Filled(std::vector<Block>&& blocks) {
  std::vector<Block> out;
  for (Block& block : blocks) {
    Block kept;
    for (Paragraph& p : block.paragraphs) {
      if (p.lines.empty()) continue;
      kept.box = kept.paragraphs.empty() ? p.box : BoxUnion(kept.box, p.box);
      kept.paragraphs.push_back(std::move(p));
    }
    if (!kept.paragraphs.empty()) out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace

std::vector<Block> PageBlocks(const PageResult& result, const PageInfo& page) {
  if (!result.Ok()) return {};
  std::vector<Line> lines = PageLines(result, page);
  // The extra block at the end takes the leftover lines. Neither vector is resized once the loop
  // over lines starts, so `home` stays valid.
  std::vector<Block> blocks(result.blocks.size() + 1);
  for (size_t b = 0; b < result.blocks.size(); ++b)
    blocks[b].paragraphs.resize(result.blocks[b].paragraphs.size());
  blocks.back().paragraphs.resize(1);  // the lines no paragraph holds
  for (Line& line : lines) {
    Paragraph* home = &blocks.back().paragraphs.front();
    // `home` still pointing at the leftover paragraph means "not found yet". The break leaves only
    // the inner loop; this condition then stops the outer one, so the first matching range wins.
    for (size_t b = 0; b < result.blocks.size() && home == &blocks.back().paragraphs.front(); ++b) {
      const std::vector<ParagraphLines>& ranges = result.blocks[b].paragraphs;
      for (size_t p = 0; p < ranges.size(); ++p) {
        if (line.pageLine >= ranges[p].firstLine && line.pageLine <= ranges[p].lastLine) {
          home = &blocks[b].paragraphs[p];
          break;
        }
      }
    }
    AddLine(*home, std::move(line));
  }
  return Filled(std::move(blocks));
}

}  // namespace lumiro
