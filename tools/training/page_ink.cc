// page_ink.cc - the components of a rendered page's ink against the glyphs
// that own it, and the page's text.
#include "tools/training/page_ink.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lumiro::training {
namespace {

// The pieces a character's glyph has in the fonts the tools use (ç's
// cedilla joins the c in all three; © and ® are a ring around a letter).
int WholePieces(char32_t c) {
  const auto among = [c](std::u32string_view set) { return set.find(c) != set.npos; };
  if (among(U"%üöä")) return 3;
  if (among(U"ij!?:;=\"“”éèêàâôñÉ©®")) return 2;
  return 1;
}

}  // namespace

// Flood-fills each component of ink, tallies the owners of its pixels, and afterwards judges each
// glyph by its pieces and contacts.
InkStats MeasureInk(const RenderedPage& page) {
  const int width = page.width, height = page.height;
  const int threshold = ImportThreshold(page);
  const auto ink = [&](size_t p) { return page.grey[p] < threshold; };
  // -1 marks a pixel not yet reached; pixels are labelled when pushed, so none enters the stack
  // twice.
  std::vector<int32_t> label(page.grey.size(), -1);
  std::vector<int> pieces(page.glyphs.size(), 0);
  std::vector<bool> touching(page.glyphs.size(), false);
  std::vector<size_t> stack;
  std::vector<int32_t> owners;
  int next = 0;
  for (size_t start = 0; start < page.grey.size(); ++start) {
    if (!ink(start) || label[start] >= 0) continue;
    owners.clear();
    label[start] = next;
    stack.assign(1, start);
    while (!stack.empty()) {
      const size_t p = stack.back();
      stack.pop_back();
      // Ink without an owner, such as a rule or speckle, is not tallied but still carries the fill
      // on, so two glyphs joined by an underline count as touching.
      if (page.owner[p] >= 0) owners.push_back(page.owner[p]);
      const int r = static_cast<int>(p / width), c = static_cast<int>(p % width);
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int rr = r + dr, cc = c + dc;
          if (rr < 0 || rr >= height || cc < 0 || cc >= width) continue;
          const size_t q = static_cast<size_t>(rr) * width + cc;
          if (!ink(q) || label[q] >= 0) continue;
          label[q] = next;
          stack.push_back(q);
        }
      }
    }
    ++next;
    // Sorting puts equal owners side by side, so one pass counts them: 4 4 7 gives (4, 2) and (7,
    // 1).
    std::sort(owners.begin(), owners.end());
    std::vector<std::pair<int32_t, int>> counts;
    for (const int32_t o : owners) {
      if (counts.empty() || counts.back().first != o) counts.emplace_back(o, 0);
      ++counts.back().second;
    }
    for (const auto& [g, n] : counts) {
      // A lone pixel is no piece, yet it is enough to make its glyph touching when another owner
      // shares the component.
      if (n >= 2) ++pieces[static_cast<size_t>(g)];
      if (counts.size() > 1) touching[static_cast<size_t>(g)] = true;
    }
  }
  InkStats stats;
  for (size_t g = 0; g < page.glyphs.size(); ++g) {
    // Spaces and glyphs left with nothing but isolated single pixels are not counted at all.
    if (pieces[g] == 0 && !touching[g]) continue;
    ++stats.glyphs;
    stats.touching += touching[g] ? 1 : 0;
    // An "i" with its stem split has three pieces against two and is broken.
    stats.broken += pieces[g] > WholePieces(page.glyphs[g].ch) ? 1 : 0;
  }
  return stats;
}

std::string PageText(const RenderedPage& page) {
  std::string text;
  // The lines already hold small capitals as full ones.
  for (const std::string& line : page.lines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace lumiro::training
