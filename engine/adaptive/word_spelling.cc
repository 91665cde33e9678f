// word_spelling.cc - runners-up that spell a word, and unknown words read
// again with a glyph cut or two joined.
#include "engine/adaptive/word_spelling.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/adaptive/adaptive_classes.h"
#include "engine/adaptive/glyph_cuts.h"
#include "engine/adaptive/lexicon.h"

namespace lumiro {
namespace {

constexpr size_t kLexiconShortest = 2;  // runs of letters the lexicon checks
constexpr int kLexiconSwaps = 2;        // at most this many runners-up taken in a word
constexpr double kLexiconCost = 3.0;    // at most this log-ratio of outputs in all
constexpr size_t kRespellLongest = 20;  // longer unknown words are not read again
constexpr size_t kRespellShortest = 4;  // nor shorter ones, nor into shorter ones
constexpr double kRespellWidth = 0.6;   // narrower glyphs are not cut for the lexicon
constexpr double kRespellGap = 0.35;    // neighbours this far apart may be one letter
constexpr int kRespellCuts = 5;         // candidate cuts of a glyph read again
constexpr double kRespellLetter = 0.3;  // x-heights: letters cut from a glyph are no narrower
constexpr size_t kRespellPieces = 4;    // at most this many letters cut from one or two glyphs
constexpr double kRespellCost = 3.0;    // at most this fall of the word's score

// A glyph's alternative for the lexicon: the network's runner-up when it
// is a letter other than the glyph's and, if the glyph is a letter, in
// its case; the cost of taking it is the log of the winning output over
// the runner-up's.  None (empty) when a rule of the word settled it.
void Alternative(const Glyph& g, std::string& other, double& cost) {
  other.clear();
  cost = 0.0;
  if (!g.network || g.rule != Rule::kNone || g.rank.runnerUpValue <= 0.0) return;
  const std::string_view runnerUp = AdaptiveClassText(g.rank.runnerUp);
  if (!IsLetter(runnerUp) || runnerUp == g.text) return;
  if (IsLetter(g.text) && (std::isupper(static_cast<unsigned char>(g.text[0])) != 0) !=
                              (std::isupper(static_cast<unsigned char>(runnerUp[0])) != 0))
    return;
  other = std::string(runnerUp);
  cost = std::max(0.0, std::log(std::max(g.rank.winnerValue, 1e-6) / g.rank.runnerUpValue));
}

// The glyphs as the lexicon sees them: the network's runner-up as a
// letter's alternative, unless a rule of the word settled it.
std::vector<LineLetter> Letters(const std::vector<Glyph>& glyphs) {
  std::vector<LineLetter> line;
  line.reserve(glyphs.size());
  for (const Glyph& g : glyphs) {
    LineLetter l;
    l.text = g.text;
    l.spaceAfter = g.space;
    Alternative(g, l.other, l.cost);
    line.push_back(std::move(l));
  }
  return line;
}

// Whether the letters of a word are all small, all capitals, or a
// capital and small letters.
bool PlainCase(const std::string& word) {
  size_t upper = 0, letters = 0;
  bool firstUpper = false;
  for (const char ch : word) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 128 || std::isalpha(c) == 0) continue;
    if (std::isupper(c) != 0) {
      if (letters == 0) firstUpper = true;
      ++upper;
    }
    ++letters;
  }
  return upper == 0 || upper == letters || (upper == 1 && firstUpper);
}

// Takes a glyph's runner-up instead of its reading (the lexicon's choice).
void Swap(Glyph& g) {
  g.text = std::string(AdaptiveClassText(g.rank.runnerUp));
  std::swap(g.rank.winner, g.rank.runnerUp);
  std::swap(g.rank.winnerValue, g.rank.runnerUpValue);
  g.rule = Rule::kLexicon;
}

// Every word of the line that the lexicon does not hold is read again
// with one glyph cut however confidently it was read (the cuts of step
// 3, the whole glyph not allowed), or two neighbours joined, read as one
// glyph or cut afresh ("rn" read as "nn" beside it).  Of the readings
// that spell a word of the lexicon, the one whose glyphs' scores fall
// least is kept, when they fall by at most kRespellCost.
void Resegment(CLineContext& ctx, std::vector<Glyph>& glyphs, bool continued) {
  const double xh = ctx.Line().xHeight;
  const std::vector<GlyphSpan> words = UnknownWords(Letters(glyphs), continued);
  for (auto w = words.rbegin(); w != words.rend(); ++w) {
    if (w->end - w->begin > kRespellLongest || w->end - w->begin < kRespellShortest) continue;
    // A word read with a sign inside ("I\u2019he") is surely misread and
    // may become a short word ("The"); one of letters alone (accented ones
    // too) may be an abbreviation or a name ("SPIE"), and becomes no word
    // shorter.
    bool sign = false;
    for (size_t i = w->begin; i < w->end; ++i) {
      const std::string& t = glyphs[i].text;
      sign = sign || (t.size() == 1 ? !IsLetter(t) : IsQuoteOrDash(t));
    }
    const size_t shortest = sign ? kRespellShortest - 1 : kRespellShortest;
    double bestLoss = kRespellCost;
    size_t bestFrom = 0, bestCount = 0;
    std::vector<Glyph> best;
    std::vector<size_t> bestSwaps;  // in the word as read again
    std::vector<size_t> swaps;
    bool found = false;
    // Glyphs [from, from + count) read as `with` (none and none: the
    // word as it stands, with up to kLexiconSwaps runners-up).
    const auto consider = [&](size_t from, size_t count, std::vector<Glyph> with) {
      if (with.empty() != (count == 0)) return;
      double loss = 0.0;
      for (const Glyph& g : with) loss -= g.score;
      for (size_t i = from; i < from + count; ++i) loss += glyphs[i].score;
      if (loss > bestLoss) return;
      std::vector<LetterChoice> word;
      const auto add = [&](const Glyph& g) {
        LetterChoice c;
        c.text = g.text;
        Alternative(g, c.other, c.cost);
        word.push_back(std::move(c));
      };
      for (size_t i = w->begin; i < from; ++i) add(glyphs[i]);
      for (const Glyph& g : with) add(g);
      for (size_t i = from + count; i < w->end; ++i) add(glyphs[i]);
      if (word.size() < shortest) return;
      std::string text;
      for (const LetterChoice& c : word) text += c.text;
      if (!PlainCase(text)) return;  // "lYric" for "Éric" is no word
      swaps.clear();
      if (!InLexicon(text)) {
        // With one runner-up taken as well, within what is left.
        ChooseSpelling(word, count == 0 ? kLexiconSwaps : 1, bestLoss - loss, swaps);
        if (swaps.empty()) return;
        for (const size_t k : swaps) loss += word[k].cost;
      }
      found = true;
      bestLoss = loss;
      bestFrom = from;
      bestCount = count;
      best = std::move(with);
      bestSwaps = swaps;
    };
    // The text of the word's glyphs before i and from i on: a glyph is
    // read again only where some word of the lexicon fits around it.
    const auto text = [&](size_t from, size_t to) {
      std::string t;
      for (size_t k = from; k < to; ++k) t += glyphs[k].text;
      return t;
    };
    // The most letters `width` columns may hold.
    const auto Letters = [&](int width) {
      return std::clamp(static_cast<size_t>(width / (kRespellLetter * xh)), size_t{2}, kRespellPieces);
    };
    // Neighbours that may be one glyph or two cut afresh; those read as
    // one are read together, in one batch.
    struct Pair {
      size_t at;
      bool asOne, cutAfresh;
      Glyph joined;
    };
    std::vector<Pair> pairs;
    std::vector<const Ink*> inks;
    for (size_t i = w->begin; i + 1 < w->end; ++i) {
      const Glyph& a = glyphs[i];
      const Glyph& b = glyphs[i + 1];
      if (!a.network || !b.network || b.box.left - a.box.right - 1 > kRespellGap * xh) continue;
      const std::string before = text(w->begin, i), after = text(i + 2, w->end);
      const int width = std::max(a.box.right, b.box.right) - a.box.left + 1;
      Pair p{i, WordsFit(before, after, 1, 1), WordsFit(before, after, 2, Letters(width)), {}};
      if (!p.asOne && !p.cutAfresh) continue;
      p.joined = ctx.Joined(glyphs, i, i + 2, true);
      if (p.joined.ink.box.Width() > kWidest * xh) continue;
      p.joined.repair = Repair::kJoined;
      pairs.push_back(std::move(p));
    }
    for (const Pair& p : pairs)
      if (p.asOne) inks.push_back(&p.joined.ink);
    const std::vector<Ranking> ranks = ctx.Classify(inks);
    size_t next = 0;
    for (Pair& p : pairs)
      if (p.asOne) ctx.Settle(p.joined, ranks[next++]);
    // Signs read for letters ("c]ose"): their runners-up alone.
    if (sign) consider(w->begin, 0, {});
    size_t pair = 0;
    for (size_t i = w->begin; i < w->end; ++i) {
      const Glyph& g = glyphs[i];
      if (g.network && g.ink.box.Width() >= kRespellWidth * xh &&
          WordsFit(text(w->begin, i), text(i + 1, w->end), 2, Letters(g.ink.box.Width())))
        consider(i, 1, BestCut(ctx, g, g.score - bestLoss, kRespellCuts));
      if (pair == pairs.size() || pairs[pair].at != i) continue;
      const Pair& p = pairs[pair++];
      if (p.cutAfresh)
        consider(i, 2, BestCut(ctx, p.joined, g.score + glyphs[i + 1].score - bestLoss, kRespellCuts));
      if (p.asOne) consider(i, 2, {p.joined});
    }
    if (!found) continue;
    if (bestCount > 0) {
      const bool space = glyphs[bestFrom + bestCount - 1].space;
      for (Glyph& g : best) {
        g.rule = Rule::kLexicon;
        g.space = false;
      }
      best.back().space = space;
      glyphs.erase(glyphs.begin() + static_cast<std::ptrdiff_t>(bestFrom),
                   glyphs.begin() + static_cast<std::ptrdiff_t>(bestFrom + bestCount));
      glyphs.insert(glyphs.begin() + static_cast<std::ptrdiff_t>(bestFrom),
                    std::make_move_iterator(best.begin()), std::make_move_iterator(best.end()));
    }
    for (const size_t k : bestSwaps) Swap(glyphs[w->begin + k]);
  }
}

}  // namespace

void CorrectSpelling(CLineContext& ctx, std::vector<Glyph>& glyphs, bool continued) {
  std::vector<LineLetter> letters = Letters(glyphs);
  for (const size_t k : SpellLine(letters, continued, {kLexiconShortest, kLexiconSwaps, kLexiconCost}))
    Swap(glyphs[k]);
  Resegment(ctx, glyphs, continued);
}

}  // namespace lumiro
