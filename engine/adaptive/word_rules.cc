// word_rules.cc - look-alikes settled by their words.
#include "engine/adaptive/word_rules.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace lumiro {
namespace {

constexpr double kQuoteGap = 0.35;      // two apostrophes closer than this: '"'

// The double quote that two single marks side by side make, or null:
// two apostrophes, two commas (the low opening quote of German and
// Polish), two angle brackets (the guillemets of French and Spanish).
const char* DoubleQuote(const std::string& a, const std::string& b) {
  if (a != b) return nullptr;
  if (a == "'") return "\"";
  if (a == "\u2018") return "\u201C";
  if (a == "\u2019") return "\u201D";
  if (a == ",") return "\u201E";
  if (a == "<") return "\u00AB";
  if (a == ">") return "\u00BB";
  return nullptr;
}

void ReadFigures(const CLineContext& ctx, std::vector<Glyph>& glyphs) {
  std::vector<WordGlyph> words;
  for (const Glyph& g : glyphs) {
    const bool capital = g.text.size() == 1 && std::isupper(static_cast<unsigned char>(g.text[0]));
    words.push_back({g.text, g.space, g.network,
                     capital && FitsAsSmallCapital(g.text[0], ctx.Shape(g.ink.box))});
  }
  for (const size_t k : CapitalsAmongLookAlikes(words)) {
    glyphs[k].text = words[k].text;
    glyphs[k].rule = Rule::kWordContext;
  }
  for (const size_t k : FiguresAmongLookAlikes(words)) {
    glyphs[k].text = words[k].text;
    glyphs[k].rule = Rule::kWordContext;
  }
}

}  // namespace

void ApplyWordRules(const CLineContext& ctx, std::vector<Glyph>& glyphs) {
  // Two apostrophes, commas or angle brackets side by side: a double
  // quote (curly ones stay curly).
  for (size_t k = 0; k + 1 < glyphs.size(); ++k) {
    Glyph& a = glyphs[k];
    Glyph& b = glyphs[k + 1];
    const char* doubled = DoubleQuote(a.text, b.text);
    if (doubled != nullptr && !a.space &&
        b.box.left - a.box.right - 1 <= kQuoteGap * ctx.Line().xHeight) {
      a.text = doubled;
      a.box = BoxUnion(a.box, b.box);
      a.space = b.space;
      b.pieces.clear();
    }
  }
  glyphs.erase(std::remove_if(glyphs.begin(), glyphs.end(),
                              [](const Glyph& g) { return g.pieces.empty(); }),
               glyphs.end());
  const auto ambiguous = [](char c) { return c == 'l' || c == 'I' || c == '1' || c == '|' || c == '0'; };
  // A letter that tells the word is not a number.
  const auto plainLetter = [&](const Glyph& g) {
    return g.text.size() == 1 && std::isalpha(static_cast<unsigned char>(g.text[0])) != 0 &&
           !ambiguous(g.text[0]);
  };
  size_t start = 0;
  while (start < glyphs.size()) {
    // A word ends at a space, and at the point of an abbreviation ("Vol.",
    // "No.", "p."): a point after letters, one of them no look-alike of a
    // figure, so that "Vol.1473" keeps its "l" and "o".
    size_t end = start;
    bool letters = false;
    while (end < glyphs.size() && !glyphs[end].space) {
      if (glyphs[end].text == "." && letters) break;
      letters = letters || plainLetter(glyphs[end]);
      ++end;
    }
    if (end < glyphs.size()) ++end;  // the space's glyph, or the point, ends the word
    int lower = 0, upper = 0, digits = 0;
    size_t firstLetter = end;
    for (size_t k = start; k < end; ++k) {
      if (glyphs[k].text.size() != 1) continue;
      const unsigned char c = static_cast<unsigned char>(glyphs[k].text[0]);
      if (!std::isalnum(c)) continue;
      if (firstLetter == end) firstLetter = k;
      if (ambiguous(static_cast<char>(c))) continue;
      if (std::islower(c)) ++lower;
      else if (std::isupper(c) && k != firstLetter) ++upper;
      else if (std::isdigit(c)) ++digits;
    }
    for (size_t k = start; k < end; ++k) {
      Glyph& g = glyphs[k];
      if (g.text.size() != 1 || !g.network) continue;
      const char c = g.text[0];
      char to = c;
      if (c == 'l' || c == 'I' || c == '1' || c == '|') {
        if (digits > 0 && digits >= lower + upper) to = '1';
        else if (lower > 0 && upper == 0 && !(k == firstLetter && c == 'I')) to = 'l';
        else if (upper > 0 && lower == 0) to = 'I';
      } else if (c == '0' || c == 'o' || c == 'O') {
        if (digits > 0 && digits >= lower + upper) to = '0';
        else if (c == '0' && lower + upper > 0)
          to = ByHeight('o', ctx.Shape(g.ink.box), ctx.Ascender());
      }
      if (to != c) {
        g.text = std::string(1, to);
        g.rule = Rule::kWordContext;
      }
    }
    start = end;
  }
  if (ctx.Traits().readsLookAlikeWords) ReadFigures(ctx, glyphs);
}

}  // namespace lumiro
