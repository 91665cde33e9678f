// word_grouping.cc - words and lines from the characters' written text, and
// the margin confidence of the network's decisions.
#include "output/word_grouping.h"

#include <algorithm>
#include <limits>

#include "output/utf8.h"

namespace lumiro {
namespace {

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// True when the size rules (or the adaptive reading's marks and stacked
// pieces) wrote the character from its box alone.
bool WrittenBySize(const CharacterResult& c) {
  return c.rule == Rule::kFullStopSize || c.rule == Rule::kHyphenSize ||
         c.rule == Rule::kCommaSize || c.rule == Rule::kMark || c.rule == Rule::kStacked;
}

// A word being collected, with the least confidences of the characters that
// count and of all its characters.
struct WordDraft {
  Word word;
  int pageLine = 0;  // CharacterResult::line of its first glyph
  double leastCounted = std::numeric_limits<double>::infinity();
  double leastAll = std::numeric_limits<double>::infinity();
};

class CGrouper {
 public:
  CGrouper() { m_lines.emplace_back(); }

  void Add(const CharacterResult& c) {
    if (c.merged) {
      Merge(c.box);
      return;
    }
    const double confidence = CharacterConfidence(c);
    const bool counts = !WrittenBySize(c);
    GlyphPlace scored{};  // the last word that took a glyph of c (line 0: none)
    size_t pos = 0;
    while (pos < c.text.size()) {
      const CodePoint cp = NextCodePoint(c.text, pos);
      if (cp.value == '\n') {
        m_open = false;
        m_lines.emplace_back();
      } else if (IsSpace(cp.value)) {
        m_open = false;
      } else {
        WordDraft& draft = OpenWord(c.box, c.line);
        draft.word.text += cp.valid ? cp.bytes : kReplacementUtf8;
        draft.word.charBoxes.push_back(c.box);
        draft.word.box = BoxUnion(draft.word.box, c.box);
        const GlyphPlace here{m_lines.size(), m_lines.back().size(), 0};
        if (here.line != scored.line || here.word != scored.word) {
          scored = here;
          draft.leastAll = std::min(draft.leastAll, confidence);
          if (counts) draft.leastCounted = std::min(draft.leastCounted, confidence);
        }
        m_lastGlyph = {m_lines.size() - 1, m_lines.back().size() - 1,
                       draft.word.charBoxes.size() - 1};
        m_hasGlyph = true;
      }
    }
  }

  std::vector<Line> Finish() {
    std::vector<Line> lines;
    for (std::vector<WordDraft>& drafts : m_lines) {
      if (drafts.empty()) continue;
      Line& line = lines.emplace_back();
      line.box = drafts.front().word.box;
      line.pageLine = drafts.front().pageLine;
      for (WordDraft& d : drafts) {
        const double least = d.leastCounted <= 100.0 ? d.leastCounted : d.leastAll;
        d.word.confidence = least <= 100.0 ? least : 0.0;
        line.box = BoxUnion(line.box, d.word.box);
        line.words.push_back(std::move(d.word));
      }
    }
    return lines;
  }

 private:
  WordDraft& OpenWord(const ComponentBox& box, int pageLine) {
    std::vector<WordDraft>& line = m_lines.back();
    if (!m_open) {
      line.emplace_back().word.box = box;
      line.back().pageLine = pageLine;
      m_open = true;
    }
    return line.back();
  }

  // A merged component joins the last glyph written (and so its word).
  void Merge(const ComponentBox& box) {
    if (!m_hasGlyph) return;
    Word& word = m_lines[m_lastGlyph.line][m_lastGlyph.word].word;
    word.charBoxes[m_lastGlyph.glyph] = BoxUnion(word.charBoxes[m_lastGlyph.glyph], box);
    word.box = BoxUnion(word.box, box);
  }

  struct GlyphPlace {
    size_t line = 0, word = 0, glyph = 0;
  };
  std::vector<std::vector<WordDraft>> m_lines;
  bool m_open = false;  // the current line's last word takes the next glyph
  bool m_hasGlyph = false;
  GlyphPlace m_lastGlyph;
};

}  // namespace

double CharacterConfidence(const CharacterResult& c) {
  const double margin = c.winnerValue - std::max(c.runnerUpValue, 0.0);
  if (!(margin > 0.0)) return 0.0;  // NaN too
  return std::min(100.0 * margin, 100.0);
}

std::vector<Line> GroupWords(const PageResult& page) {
  CGrouper grouper;
  for (const CharacterResult& c : page.characters) grouper.Add(c);
  return grouper.Finish();
}

}  // namespace lumiro
