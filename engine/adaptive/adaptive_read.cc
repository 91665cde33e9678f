// adaptive_read.cc - reading the lines the layout found (page_layout.h).
//
// For every line, in reading order:
//  1. Glyphs.  Pieces whose columns overlap by at least half the narrower
//     one are one glyph when they are stacked (the dot and stem of "i", the
//     parts of ":" ";" "!" "?" "=", an accent over its letter) or when the
//     smaller is a fragment of the larger (a broken terminal).
//  2. Reading.  A glyph of one piece that the shape rules make a mark
//     (glyph_geometry.h) is that mark; stacked pieces are judged together;
//     every other glyph's own pixels (without the ink of neighbours whose
//     boxes overlap it) go through the 32 x 32 bitmap, the features and the
//     network, and the line's height rules settle its case and t/f.
//  3. Splits.  A glyph that the network reads without confidence, as a
//     character its shape cannot have on the line (FitsLine) or that is
//     wider than any character may be cut: candidate cuts are the columns
//     where its ink is thinnest, every run of pieces between two cuts is
//     read, and dynamic programming over the cuts keeps the sequence whose
//     pieces score best (the sum of the logarithms of their winning
//     outputs, less a penalty for a piece that does not fit the line).  The
//     glyph is cut only when that beats reading it whole.
//  4. Joins.  Chains of neighbouring glyphs (closer than a letter gap; a
//     mark only when nearly touching) are read in groups of up to three
//     that hold a glyph read without confidence or not fitting the line, or
//     two whose columns overlap, and are no wider than a character may be.
//     Dynamic programming over each chain keeps the partition into single
//     glyphs and joined groups that scores best, ties kept apart (the two
//     halves of a broken "m", the three pieces of an "e" without its bar).
//     A join of glyphs that stand side by side is refused when it reads as
//     a rare sign or does not fit the line.
//  5. Spaces.  The gaps between neighbouring glyphs, in x-heights, fall into
//     letter gaps and word gaps: the split that best separates the two
//     classes (Otsu's criterion over the line's gaps) when they are clearly
//     apart, kept within 0.22 .. 0.6 x-height; otherwise 0.4 x-height.
//     Figures stand in cells of equal width, so two figures are apart when
//     their centres are; no space comes before closing punctuation unless
//     the gap is wide.
//  6. Words.  Inside a word, a stem read as l, I or 1 (and an o read as 0)
//     takes the kind of its neighbours: figures make "1" and "0", small
//     letters "l", capitals "I" (the point of an abbreviation ends a word:
//     "Vol.1473"); two apostrophes side by side are one '"'
//     (two curly ones one curly double quote).  With adaptive reading's own
//     network, a word of capitals whose small capitals were read as the
//     small letters they look like ("SEMENov") is read in capitals, a
//     number read partly as look-alike letters ("$S,000.OO") is read as
//     figures, and a glyph read as an accented letter or a rare sign is cut
//     when two letters read nearly as well.
//  7. Lexicon (adaptive reading's own network).  A run of letters that is
//     not a word of the lexicon (lexicon.h) takes up to two of its letters'
//     runners-up when that spells a word and the network's outputs make it
//     cheap (the winning outputs at most e^3 times the runners-up's, all
//     taken together): "thc" becomes "the", a confidently read name stays.
//     A word of at least four glyphs still unknown is read again with one
//     glyph cut however confidently it was read, or two neighbours joined
//     (read as one, or cut afresh), and with one runner-up taken as well;
//     of the readings that spell a word in plain case (small, capitals, or
//     a capital and small letters), the one whose score falls least, by at
//     most 3, is kept: "leaming" is "learning", "uying" "trying".  The
//     halves of a word hyphenated across lines are left as read.
#include "engine/adaptive/adaptive_read.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numeric>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/adaptive/adaptive_classes.h"
#include "engine/core/character_input.h"
#include "engine/core/ranking.h"
#include "engine/core/rules.h"
#include "engine/adaptive/glyph_geometry.h"
#include "engine/adaptive/lexicon.h"
#include "engine/adaptive/page_layout.h"
#include "engine/adaptive/two_classes.h"

namespace lumiro {
namespace {

constexpr int kBatch = 8;
constexpr double kDefaultSpace = 0.4;   // x-heights, when a line's gaps show no split
constexpr double kMinSpace = 0.2;
constexpr double kMaxSpace = 0.6;
constexpr double kFigureCell = 1.4;     // figures whose centres are this far apart
constexpr double kPunctuationSpace = 0.8;  // a space before closing punctuation
constexpr double kQuoteGap = 0.35;      // two apostrophes closer than this: '"'
constexpr double kSure = 0.6;           // a winning output below this is unsure
constexpr double kMisfit = 3.0;         // score penalty of a misfit
constexpr double kWidthMisfit = 1.5;    // ... and of a misfit width
constexpr double kDashHeight = 0.5;     // no dash is taller (x-heights)
constexpr double kWidest = 2.3;         // no character is wider (x-heights)
constexpr double kNarrowest = 0.15;     // nor a cut piece narrower
constexpr int kMaxCuts = 8;
constexpr double kNoiseSure = 0.5;      // a line with less than 40% of its glyphs read
constexpr size_t kNoiseGlyphs = 3;      // at least this (none, if shorter than 3) is noise
constexpr double kJoinGap = 0.15;       // glyphs joined are at most this far apart
constexpr double kMarkJoinGap = 0.05;   // ... and a mark this far
constexpr size_t kJoinRun = 3;          // at most this many neighbours read as one
constexpr double kMarkSure = 0.9;
constexpr double kCrack = 0.1;          // stacked pieces this close are one broken letter
constexpr double kContextMisfit = 1.0;  // score penalty of a capital inside a small word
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
constexpr double kDecimalCell = 1.9;    // figures this far apart around a point: one number

// Ink of a glyph or a piece of one: runs in page rows and columns.
struct Ink {
  ComponentBox box;
  std::vector<InkRun> runs;
};

struct Glyph {
  std::vector<int> pieces;  // layout pieces, by top
  ComponentBox box;
  std::string text;
  Rule rule = Rule::kNone;
  bool network = false;     // read by the network (ink holds what it read)
  Ink ink;
  Ranking rank;
  double score = 0.0;       // log of the winning output, less misfit penalties
  bool misfit = false;      // its reading's height, depth or width does not fit the line
  bool dotted = false;      // a lone dot stands over the ink read (an i or j in it)
  bool space = false;
  Repair repair = Repair::kNone;
};

int Find(std::vector<int>& parent, int x) {
  while (parent[static_cast<size_t>(x)] != x) {
    parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
    x = parent[static_cast<size_t>(x)];
  }
  return x;
}

// Leaves out of a piece cut from a glyph (columns left..right) the small
// bits of its neighbours that reach over the cut: parts of the piece that
// touch a cut and hold less than a fifth of the ink of its largest part
// (the top serif of an "h" over the "t" before it).
void DropOverhangs(Ink& ink, int left, int right) {
  const InkComponents parts = LabelRuns(ink.runs);
  if (parts.components.size() < 2) return;
  int64_t largest = 0;
  for (const InkComponent& c : parts.components) largest = std::max(largest, c.pixels);
  std::vector<InkRun> kept;
  for (const InkComponent& c : parts.components) {
    const bool atCut = c.box.left == left || c.box.right == right;
    if (atCut && c.pixels * 5 < largest) continue;
    const auto runs = parts.RunsOf(c);
    kept.insert(kept.end(), runs.begin(), runs.end());
  }
  if (kept.empty() || kept.size() == ink.runs.size()) return;
  ink.runs = std::move(kept);
  ink.box = {ink.runs[0].row, ink.runs[0].row, ink.runs[0].left, ink.runs[0].right};
  for (const InkRun& r : ink.runs) ink.box = BoxUnion(ink.box, {r.row, r.row, r.left, r.right});
}

// The ink of two glyphs read as one.
Ink Together(const Ink& a, const Ink& b) {
  Ink both{BoxUnion(a.box, b.box), a.runs};
  both.runs.insert(both.runs.end(), b.runs.begin(), b.runs.end());
  return both;
}

// The runs of `ink` within columns left..right, and their box; false when
// none is left.
bool Clip(const Ink& ink, int left, int right, Ink& out) {
  out.runs.clear();
  bool any = false;
  for (const InkRun& r : ink.runs) {
    const int l = std::max(r.left, left), rr = std::min(r.right, right);
    if (l > rr) continue;
    out.runs.push_back({r.row, l, rr});
    if (!any) out.box = {r.row, r.row, l, rr};
    out.box = BoxUnion(out.box, {r.row, r.row, l, rr});
    any = true;
  }
  return any;
}

class LineReader {
 public:
  LineReader(const CNeuralNet& net, const PageLayout& layout, int threshold)
      : m_net(net),
        m_layout(layout),
        m_threshold(std::clamp(threshold, 1, 254)),
        m_adaptive(IsAdaptiveNetwork(net)) {}

  // The glyphs of a line as the network is first shown them, with their
  // inputs (the network's input count each).
  std::vector<GlyphUnit> Units(const TextLine& line) {
    m_line = &line;
    m_ascender = line.ascender / line.xHeight;
    std::vector<GlyphUnit> units;
    std::vector<Glyph> glyphs = Group(line);
    const auto add = [&](const Ink& ink, bool joined) {
      GlyphUnit u;
      u.box = m_layout.ToPage(ink.box);
      u.runs = ink.runs;
      u.joined = joined;
      u.inputs.assign(static_cast<size_t>(m_net.NumInputs()), 0.0);
      Inputs(ink, u.inputs);
      units.push_back(std::move(u));
    };
    for (size_t k = 0; k < glyphs.size(); ++k) {
      UseInk(glyphs[k], glyphs[k].pieces);
      add(glyphs[k].ink, false);
    }
    // The neighbours that reading may join, read together.
    for (size_t k = 0; k + 1 < glyphs.size(); ++k) {
      const Ink& a = glyphs[k].ink;
      const Ink& b = glyphs[k + 1].ink;
      if (b.box.left - a.box.right - 1 > kJoinGap * line.xHeight) continue;
      if (BoxUnion(a.box, b.box).Width() > kWidest * line.xHeight) continue;
      add(Together(a, b), true);
    }
    return units;
  }

  std::vector<Glyph> Read(const TextLine& line) {
    m_line = &line;
    m_ascender = line.ascender / line.xHeight;
    std::vector<Glyph> glyphs = Group(line);
    std::vector<Glyph*> todo;
    for (Glyph& g : glyphs) {
      Judge(g);
      if (g.network) todo.push_back(&g);
    }
    ReadGlyphs(todo);
    glyphs = Split(std::move(glyphs));
    Join(glyphs);
    MarkSpaces(glyphs);
    ApplyWordContext(glyphs);
    return glyphs;
  }
  // The lexicon's corrections of a line read with `line`'s model (step 7):
  // first the runners-up that spell a word, then, for a word still unknown,
  // one of its glyphs cut or two of them joined.
  void Spell(std::vector<Glyph>& glyphs, const TextLine& line, bool continued) {
    m_line = &line;
    m_ascender = line.ascender / line.xHeight;
    std::vector<LineLetter> letters = Letters(glyphs);
    for (const size_t k : SpellLine(letters, continued, {kLexiconShortest, kLexiconSwaps, kLexiconCost}))
      Swap(glyphs[k]);
    Resegment(glyphs, continued);
  }

 private:
  // The glyphs as the lexicon sees them: the network's runner-up as a
  // letter's alternative, unless a rule of the word settled it.
  static std::vector<LineLetter> Letters(const std::vector<Glyph>& glyphs) {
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

  // A glyph's alternative for the lexicon: the network's runner-up when it
  // is a letter other than the glyph's and, if the glyph is a letter, in
  // its case; the cost of taking it is the log of the winning output over
  // the runner-up's.  None (empty) when a rule of the word settled it.
  static void Alternative(const Glyph& g, std::string& other, double& cost) {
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

  // Whether the letters of a word are all small, all capitals, or a
  // capital and small letters.
  static bool PlainCase(const std::string& word) {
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
  static void Swap(Glyph& g) {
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
  void Resegment(std::vector<Glyph>& glyphs, bool continued) {
    const double xh = m_line->xHeight;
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
        p.joined = Joined(glyphs, i, i + 2, true);
        if (p.joined.ink.box.Width() > kWidest * xh) continue;
        p.joined.repair = Repair::kJoined;
        pairs.push_back(std::move(p));
      }
      for (const Pair& p : pairs)
        if (p.asOne) inks.push_back(&p.joined.ink);
      const std::vector<Ranking> ranks = Classify(inks);
      size_t next = 0;
      for (Pair& p : pairs)
        if (p.asOne) Settle(p.joined, ranks[next++]);
      // Signs read for letters ("c]ose"): their runners-up alone.
      if (sign) consider(w->begin, 0, {});
      size_t pair = 0;
      for (size_t i = w->begin; i < w->end; ++i) {
        const Glyph& g = glyphs[i];
        if (g.network && g.ink.box.Width() >= kRespellWidth * xh &&
            WordsFit(text(w->begin, i), text(i + 1, w->end), 2, Letters(g.ink.box.Width())))
          consider(i, 1, BestCut(g, g.score - bestLoss, kRespellCuts));
        if (pair == pairs.size() || pairs[pair].at != i) continue;
        const Pair& p = pairs[pair++];
        if (p.cutAfresh)
          consider(i, 2, BestCut(p.joined, g.score + glyphs[i + 1].score - bestLoss, kRespellCuts));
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

  const InkPiece& Piece(int i) const { return m_layout.pieces[static_cast<size_t>(i)]; }

  GlyphShape Shape(const ComponentBox& b) const {
    const double base = m_line->BaselineAt(0.5 * (b.left + b.right));
    return ShapeOf(b.top, b.bottom, b.Width(), base, m_line->xHeight);
  }

  // Whether `inner` stands in the middle of `outer`'s box, as the letter in
  // the ring of "©" and "®".
  static bool Enclosed(const ComponentBox& inner, const ComponentBox& outer) {
    if (inner.top < outer.top || inner.bottom > outer.bottom || inner.left < outer.left ||
        inner.right > outer.right)
      return false;
    const int row = inner.top + inner.bottom - 2 * outer.top;  // twice the centre's offset
    const int col = inner.left + inner.right - 2 * outer.left;
    return 3 * row >= 2 * outer.Height() && 3 * row <= 4 * outer.Height() &&
           3 * col >= 2 * outer.Width() && 3 * col <= 4 * outer.Width();
  }

  std::vector<Glyph> Group(const TextLine& line) {
    const std::vector<int>& ids = line.pieces;  // by left column
    const int n = static_cast<int>(ids.size());
    std::vector<int> parent(static_cast<size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<uint8_t> fragments(static_cast<size_t>(n), 0);  // joined as a broken-off piece
    // A smaller piece stacked over (or under) several others joins only the
    // one its columns overlap most: the dot of an "i" that reaches over the
    // arm of the "r" before it belongs to the i.
    std::vector<int> bestOver(static_cast<size_t>(n), -1);
    std::vector<double> bestShare(static_cast<size_t>(n), 0.0);
    const auto unite = [&](int a, int b) {
      const int ra = Find(parent, a), rb = Find(parent, b);
      if (ra != rb) parent[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
    };
    for (int a = 0; a < n; ++a) {
      const ComponentBox& A = Piece(ids[static_cast<size_t>(a)]).box;
      for (int b = a + 1; b < n; ++b) {
        const ComponentBox& B = Piece(ids[static_cast<size_t>(b)]).box;
        if (B.left > A.right) break;
        const int overlap = std::min(A.right, B.right) - std::max(A.left, B.left) + 1;
        if (overlap * 2 < std::min(A.Width(), B.Width())) continue;
        const int vertical = std::min(A.bottom, B.bottom) - std::max(A.top, B.top) + 1;
        const bool stacked = vertical * 4 <= std::min(A.Height(), B.Height());
        const int64_t pa = Piece(ids[static_cast<size_t>(a)]).pixels;
        const int64_t pb = Piece(ids[static_cast<size_t>(b)]).pixels;
        const bool fragment = (std::min(pa, pb) * 100 < std::max(pa, pb) * 35 &&
                               overlap * 10 >= std::min(A.Width(), B.Width()) * 8) ||
                              Enclosed(A, B) || Enclosed(B, A);
        if (stacked && pa != pb) {
          const int small = pa < pb ? a : b, large = pa < pb ? b : a;
          const double share = static_cast<double>(overlap) /
                               Piece(ids[static_cast<size_t>(small)]).box.Width();
          if (share > bestShare[static_cast<size_t>(small)]) {
            bestShare[static_cast<size_t>(small)] = share;
            bestOver[static_cast<size_t>(small)] = large;
          }
        } else if (stacked || fragment) {
          if (!stacked) fragments[static_cast<size_t>(a)] = fragments[static_cast<size_t>(b)] = 1;
          unite(a, b);
        }
      }
    }
    for (int a = 0; a < n; ++a)
      if (bestOver[static_cast<size_t>(a)] >= 0) unite(a, bestOver[static_cast<size_t>(a)]);
    std::vector<Glyph> glyphs;
    std::vector<int> slot(static_cast<size_t>(n), -1);
    for (int a = 0; a < n; ++a) {
      const int root = Find(parent, a);
      if (slot[static_cast<size_t>(root)] < 0) {
        slot[static_cast<size_t>(root)] = static_cast<int>(glyphs.size());
        glyphs.emplace_back();
        glyphs.back().box = Piece(ids[static_cast<size_t>(a)]).box;
      }
      Glyph& g = glyphs[static_cast<size_t>(slot[static_cast<size_t>(root)])];
      g.pieces.push_back(ids[static_cast<size_t>(a)]);
      g.box = BoxUnion(g.box, Piece(ids[static_cast<size_t>(a)]).box);
      if (fragments[static_cast<size_t>(a)] != 0) g.repair = Repair::kJoined;
    }
    for (Glyph& g : glyphs)
      std::sort(g.pieces.begin(), g.pieces.end(),
                [&](int x, int y) { return Piece(x).box.top < Piece(y).box.top; });
    return glyphs;
  }

  void UseInk(Glyph& g, const std::vector<int>& pieces) const {
    g.ink.runs.clear();
    g.ink.box = Piece(pieces[0]).box;
    for (int p : pieces) {
      g.ink.box = BoxUnion(g.ink.box, Piece(p).box);
      g.ink.runs.insert(g.ink.runs.end(), Piece(p).runs.begin(), Piece(p).runs.end());
    }
  }

  void Judge(Glyph& g) {
    if (m_adaptive) {
      // The network sees the glyph's geometry: marks, stacked pieces and
      // accented letters are read whole.
      g.network = true;
      UseInk(g, g.pieces);
      return;
    }
    if (g.pieces.size() == 1) {
      const std::string mark = MarkOf(Shape(g.box));
      if (!mark.empty()) {
        g.text = mark;
        g.rule = Rule::kMark;
        return;
      }
      g.network = true;
      UseInk(g, g.pieces);
      return;
    }
    if (g.pieces.size() == 2) {
      const ComponentBox& upper = Piece(g.pieces[0]).box;
      const ComponentBox& lower = Piece(g.pieces[1]).box;
      // Pieces a crack apart are a letter broken across (light print), not
      // a mark over or under a stem: read whole.
      const int crack = lower.top - upper.bottom - 1;
      const double xh = m_line->xHeight;
      const bool dot = upper.Height() <= 0.45 * xh && upper.Width() <= 0.45 * xh;  // of an i
      const bool cracked = !dot && crack >= 0 && crack <= kCrack * xh;
      if (cracked) {
        g.network = true;
        g.repair = Repair::kJoined;
        UseInk(g, g.pieces);
        return;
      }
      if (upper.bottom < lower.top + (lower.Height() + 3) / 4) {
        const std::string stacked = StackedOf(Shape(upper), Shape(lower));
        if (!stacked.empty()) {
          g.text = stacked;
          g.rule = Rule::kStacked;
          return;
        }
      }
    }
    // Accents (and the dots of a diaeresis) over a letter: the letter is read.
    const auto body = std::max_element(g.pieces.begin(), g.pieces.end(), [&](int x, int y) {
      return Piece(x).pixels < Piece(y).pixels;
    });
    bool accents = true;
    for (int p : g.pieces)
      if (p != *body && !AccentOver(Shape(Piece(p).box), Shape(Piece(*body).box))) accents = false;
    g.network = true;
    if (accents) UseInk(g, {*body});
    else UseInk(g, g.pieces);
    if (accents && g.pieces.size() == 2) {
      const GlyphShape dot = Shape(Piece(g.pieces[0]).box);
      g.dotted = dot.Height() <= 0.4 && dot.width <= 0.4;
    }
  }

  // The ink as a small page of 0 (ink) and 255, reduced by a whole factor
  // when larger than a character may be.
  static void Crop(const Ink& ink, std::vector<uint8_t>& buffer, int& rows, int& cols) {
    const ComponentBox& box = ink.box;
    const int h = box.Height(), w = box.Width();
    const int factor = (std::max(h, w) + kMaxCharacterSide - 1) / kMaxCharacterSide;
    rows = (h + factor - 1) / factor;
    cols = (w + factor - 1) / factor;
    buffer.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), 255);
    if (factor == 1) {
      for (const InkRun& r : ink.runs) {
        uint8_t* row = buffer.data() + static_cast<size_t>(r.row - box.top) * static_cast<size_t>(cols);
        std::fill(row + (r.left - box.left), row + (r.right - box.left) + 1, uint8_t{0});
      }
      return;
    }
    std::vector<int> count(buffer.size(), 0);
    for (const InkRun& r : ink.runs) {
      const size_t y = static_cast<size_t>((r.row - box.top) / factor);
      for (int x = r.left; x <= r.right; ++x)
        ++count[y * static_cast<size_t>(cols) + static_cast<size_t>((x - box.left) / factor)];
    }
    const int enough = std::max(1, factor * factor / 4);
    for (size_t i = 0; i < buffer.size(); ++i)
      if (count[i] >= enough) buffer[i] = 0;
  }

  // The network's inputs for an ink: its features and, for the adaptive
  // network, its geometry on the line.  All 0 when the bitmap cannot be made.
  void Inputs(const Ink& ink, std::span<double> inputs) {
    int rows = 0, cols = 0;
    Crop(ink, m_buffer, rows, cols);
    const PageView crop = PageView::Of(std::span<const uint8_t>(m_buffer), rows, cols);
    const size_t n = static_cast<size_t>(m_input.FeatureCount());
    const std::span<double> f = inputs.first(n);
    if (m_input.SetBox(crop, {0, rows - 1, 0, cols - 1}, m_threshold) != CharacterStep::kNone ||
        m_input.GetFeatures(f) != CharacterStep::kNone) {
      std::fill(inputs.begin(), inputs.end(), 0.0);
      return;
    }
    if (!m_adaptive) return;
    int64_t pixels = 0;
    for (const InkRun& r : ink.runs) pixels += r.right - r.left + 1;
    const double base = m_line->BaselineAt(0.5 * (ink.box.left + ink.box.right));
    GeometryInputs(ink.box, pixels, base, m_line->xHeight, m_line->ascender,
                   inputs.subspan(n).first<kGeometryInputs>());
  }

  // The network's ranking of every ink, in batches.
  // What identifies an ink read against the line's model: its box, a hash
  // of its runs, its pixels, and the model's x-height and baseline at its
  // middle.
  struct Seen {
    int top, bottom, left, right;
    size_t runs;  // the hash
    int64_t pixels;
    double xHeight, baseline;
    bool operator==(const Seen&) const = default;
  };
  struct SeenHash {
    size_t operator()(const Seen& s) const {
      size_t h = std::hash<int64_t>{}(s.pixels);
      for (const int64_t v : {int64_t{s.top}, int64_t{s.bottom}, int64_t{s.left}, int64_t{s.right},
                              static_cast<int64_t>(s.runs)})
        h = h * 1000003u ^ std::hash<int64_t>{}(v);
      return h ^ std::hash<double>{}(s.xHeight) ^ (std::hash<double>{}(s.baseline) << 1);
    }
  };
  Seen SeenOf(const Ink& ink) const {
    // The runs hashed in any order: the sum of each run's SplitMix64 mix.
    uint64_t hash = 0;
    int64_t pixels = 0;
    for (const InkRun& r : ink.runs) {
      uint64_t z = (static_cast<uint64_t>(static_cast<uint32_t>(r.row)) << 40) ^
                   (static_cast<uint64_t>(static_cast<uint32_t>(r.left)) << 20) ^
                   static_cast<uint64_t>(static_cast<uint32_t>(r.right)) ^ 0x9E3779B97F4A7C15u;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      hash += z ^ (z >> 31);
      pixels += r.right - r.left + 1;
    }
    return {ink.box.top, ink.box.bottom, ink.box.left, ink.box.right, static_cast<size_t>(hash), pixels,
            m_line->xHeight, m_line->BaselineAt(0.5 * (ink.box.left + ink.box.right))};
  }

 public:
  // Forgets the rankings of the inks read so far (before the next line).
  void Forget() { m_seen.clear(); }

 private:
  // The rankings of inks, each read once per line: the lexicon's second
  // reading of a word meets the cuts and joins its first reading tried.
  std::vector<Ranking> Classify(const std::vector<const Ink*>& all) {
    std::vector<Ranking> ranks(all.size());
    std::vector<const Ink*> inks;
    std::vector<size_t> at;
    std::vector<Seen> keys;
    for (size_t k = 0; k < all.size(); ++k) {
      Seen key = SeenOf(*all[k]);
      const auto it = m_seen.find(key);
      if (it != m_seen.end()) {
        ranks[k] = it->second;
        continue;
      }
      inks.push_back(all[k]);
      at.push_back(k);
      keys.push_back(key);
    }
    const std::vector<Ranking> fresh = ClassifyNow(inks);
    for (size_t k = 0; k < inks.size(); ++k) {
      ranks[at[k]] = fresh[k];
      m_seen.emplace(keys[k], fresh[k]);
    }
    return ranks;
  }

  std::vector<Ranking> ClassifyNow(const std::vector<const Ink*>& inks) {
    std::vector<Ranking> ranks(inks.size());
    const size_t n = static_cast<size_t>(m_net.NumInputs());
    const size_t outputs = static_cast<size_t>(m_net.NumOutputs());
    m_features.assign(n * kBatch, 0.0);
    m_outputs.assign(outputs * kBatch, 0.0);
    for (size_t first = 0; first < inks.size(); first += kBatch) {
      const size_t count = std::min<size_t>(kBatch, inks.size() - first);
      for (size_t k = 0; k < count; ++k)
        Inputs(*inks[first + k], std::span(m_features).subspan(n * k, n));
      m_net.EvaluateBatch(std::span(m_features).first(n * count), count, m_work,
                          std::span(m_outputs).first(outputs * count));
      // The adaptive network's "not one character" output ranks no text: a
      // glyph it recognises has low outputs for every character, so reading
      // it whole scores low and cuts and joins are tried.
      const size_t ranked = m_adaptive ? static_cast<size_t>(AdaptiveClassCount()) : outputs;
      for (size_t k = 0; k < count; ++k)
        ranks[first + k] =
            RankOutputs(std::span<const double>(m_outputs).subspan(outputs * k, ranked));
    }
    return ranks;
  }

  // Text, rule and score of a glyph from its ranking.
  void Settle(Glyph& g, const Ranking& rank) const {
    g.rank = rank;
    if (m_adaptive) {
      // The network has seen the geometry; only a letter cut out of a
      // larger glyph is held to its line, as the score of the cut.
      g.rule = Rule::kNone;
      g.text = std::string(AdaptiveClassText(rank.winner));
      const GlyphShape shape = Shape(g.ink.box);
      const bool ascii = g.text.size() == 1;
      // A dash is a thin stroke: a tall blob read as one is letters that
      // touch.
      const bool dash = g.text == "-" || g.text == "\u2013" || g.text == "\u2014";
      const bool fits = (!ascii || FitsLine(g.text[0], shape, m_ascender)) &&
                        !(dash && shape.Height() > kDashHeight);
      const bool wide = !ascii || FitsWidth(g.text[0], shape.width);
      g.score = std::log(std::max(rank.winnerValue, 1e-3)) - (fits ? 0.0 : kMisfit) -
                (wide ? 0.0 : kWidthMisfit);
      g.misfit = !fits || !wide;
      return;
    }
    const char read = ClassCharacter(rank.winner);
    const GlyphShape shape = Shape(g.ink.box);
    char settled = ByHeight(read, shape, m_ascender);
    const bool cracked = g.repair == Repair::kJoined;  // its gaps are breaks, not a dot's
    if ((g.dotted || (!cracked && SeparateTop(g.ink))) && std::strchr("il1I|!", settled) != nullptr)
      settled = shape.bottom < -0.15 ? 'j' : 'i';
    else if (std::strchr("<>?lI1f[]\\", settled) != nullptr && shape.bottom < -0.15 &&
             shape.top >= 1.0 + 0.5 * (m_ascender - 1.0) && shape.width <= 0.55)
      settled = Bulge(g.ink) < 0 ? '(' : ')';
    g.rule = settled != read ? Rule::kLineHeight : Rule::kNone;
    g.text = std::string(1, settled);
    // A lone dot stands over an i or a j only (the accents of the letters
    // that take one are not round dots).
    const bool dotFits = !g.dotted || settled == 'i' || settled == 'j';
    // The network's few marks (: ; < = > ? @ [ \\ ] ^ _ `) are what a
    // letter's bits look like; the real ones are told by their shapes.
    const bool kindFits = std::isalnum(static_cast<unsigned char>(settled)) != 0 ||
                          settled == '(' || settled == ')';
    const bool fits = FitsLine(settled, shape, m_ascender) && dotFits && kindFits;
    const bool wide = FitsWidth(settled, shape.width);
    g.score = std::log(std::max(rank.winnerValue, 1e-3)) - (fits ? 0.0 : kMisfit) -
              (wide ? 0.0 : kWidthMisfit);
    g.misfit = !fits || !wide;
  }

  // True when the ink's rows are not contiguous: something stands apart
  // over the lowest part (the dot of an i, the terminal of an f over the i
  // of a ligature cut apart).
  static bool SeparateTop(const Ink& ink) {
    std::vector<uint8_t> rows(static_cast<size_t>(ink.box.Height()), 0);
    for (const InkRun& r : ink.runs) rows[static_cast<size_t>(r.row - ink.box.top)] = 1;
    return std::find(rows.begin(), rows.end(), 0) != rows.end();
  }

  // Where the middle third of the ink's rows lies against the box: < 0 to
  // the left (an opening parenthesis), > 0 to the right.
  static double Bulge(const Ink& ink) {
    const int third = ink.box.Height() / 3;
    double sum = 0.0, count = 0.0;
    for (const InkRun& r : ink.runs) {
      if (r.row < ink.box.top + third || r.row > ink.box.bottom - third) continue;
      const double n = r.right - r.left + 1;
      sum += n * (0.5 * (r.left + r.right));
      count += n;
    }
    return count == 0.0 ? 0.0 : sum / count - 0.5 * (ink.box.left + ink.box.right);
  }

  void ReadGlyphs(const std::vector<Glyph*>& glyphs) {
    std::vector<const Ink*> inks;
    for (const Glyph* g : glyphs) inks.push_back(&g->ink);
    const std::vector<Ranking> ranks = Classify(inks);
    for (size_t k = 0; k < glyphs.size(); ++k) Settle(*glyphs[k], ranks[k]);
  }

  bool Doubtful(const Glyph& g) const {
    return g.network && (g.score < std::log(kSure) ||
                         g.ink.box.Width() > kWidest * m_line->xHeight);
  }

  // Candidate cut columns of a glyph: where its ink is thinnest.
  std::vector<int> Cuts(const Ink& ink, int maxCuts = kMaxCuts) const {
    const ComponentBox& b = ink.box;
    const double xh = m_line->xHeight;
    std::vector<int> column(static_cast<size_t>(b.Width()), 0);
    for (const InkRun& r : ink.runs)
      for (int x = r.left; x <= r.right; ++x) ++column[static_cast<size_t>(x - b.left)];
    const int margin = std::max(1, static_cast<int>(kNarrowest * xh));
    std::vector<std::pair<int, int>> minima;  // (ink, column)
    for (int x = margin; x < b.Width() - margin; ++x) {
      const int v = column[static_cast<size_t>(x)];
      if (v > 0.35 * xh) continue;
      if (v > column[static_cast<size_t>(x - 1)] || v > column[static_cast<size_t>(x + 1)]) continue;
      minima.emplace_back(v, x);
    }
    std::sort(minima.begin(), minima.end());
    std::vector<int> cuts;
    for (const auto& [v, x] : minima) {
      bool apart = true;
      for (int c : cuts)
        if (std::abs(c - x) < margin) apart = false;
      if (apart) cuts.push_back(x + b.left);
      if (static_cast<int>(cuts.size()) >= maxCuts) break;
    }
    std::sort(cuts.begin(), cuts.end());
    return cuts;
  }

  // The best cutting of a doubtful glyph, or nothing when reading it whole
  // scores better.
  std::vector<Glyph> BestCut(const Glyph& whole, double wholeScore, int maxCuts = kMaxCuts) {
    const std::vector<int> cuts = Cuts(whole.ink, maxCuts);
    if (cuts.empty()) return {};
    // Bounds: a cut column's own ink goes to neither side.
    std::vector<int> from{whole.ink.box.left}, to;
    for (int c : cuts) {
      to.push_back(c - 1);
      from.push_back(c + 1);
    }
    to.push_back(whole.ink.box.right);
    const size_t n = from.size();  // pieces between consecutive bounds
    const double xh = m_line->xHeight;
    struct Segment {
      size_t i, j;  // from[i] .. to[j - 1]
      Glyph glyph;
    };
    // The piece from bound i to bound j, when it may be a character.
    const auto segment = [&](size_t i, size_t j, Segment& s) {
      s = Segment{i, j, {}};
      if (!Clip(whole.ink, from[i], to[j - 1], s.glyph.ink)) return false;
      DropOverhangs(s.glyph.ink, from[i], to[j - 1]);
      if (s.glyph.ink.box.Width() < kNarrowest * xh) return false;
      s.glyph.box = s.glyph.ink.box;
      s.glyph.network = true;
      s.glyph.repair = Repair::kCut;
      s.glyph.pieces = whole.pieces;
      if (whole.dotted) {
        const ComponentBox& dot = Piece(whole.pieces[0]).box;
        const int middle = (dot.left + dot.right) / 2;
        s.glyph.dotted = middle >= s.glyph.box.left && middle <= s.glyph.box.right;
        if (s.glyph.dotted) s.glyph.box = BoxUnion(s.glyph.box, dot);
      }
      return true;
    };
    // Best first: a segment's score is the log of an output of at most 1
    // less its misfits, never above 0, so the bound with the best score not
    // yet taken has its final score, and the search ends when that bound is
    // the last one (the best cutting) or scores no better than the whole
    // glyph (no cutting beats it).  Only the segments starting at a bound
    // taken are classified: on a word whose letters all touch, about half
    // of all the segments the bounds allow.
    std::vector<Segment> segments;
    std::vector<double> best(n + 1, -1e300);
    std::vector<int> via(n + 1, -1);
    std::vector<uint8_t> taken(n + 1, 0);
    best[0] = 0.0;
    while (true) {
      size_t i = n + 1;
      for (size_t b = 0; b <= n; ++b)
        if (!taken[b] && best[b] > -1e299 && (i > n || best[b] > best[i])) i = b;
      if (i > n || i == n || best[i] <= wholeScore) break;
      taken[i] = 1;
      const size_t first = segments.size();
      for (size_t j = i + 1; j <= n; ++j) {
        if (i == 0 && j == n) continue;
        if (to[j - 1] - from[i] + 1 > kWidest * xh) break;
        Segment s;
        if (segment(i, j, s)) segments.push_back(std::move(s));
      }
      std::vector<const Ink*> inks;
      for (size_t k = first; k < segments.size(); ++k) inks.push_back(&segments[k].glyph.ink);
      const std::vector<Ranking> ranks = Classify(inks);
      for (size_t k = first; k < segments.size(); ++k) {
        Segment& s = segments[k];
        Settle(s.glyph, ranks[k - first]);
        const double score = best[i] + s.glyph.score;
        if (score > best[s.j]) {
          best[s.j] = score;
          via[s.j] = static_cast<int>(k);
        }
      }
    }
    if (via[n] < 0 || best[n] <= wholeScore) return {};
    std::vector<Glyph> out;
    for (size_t j = n; j > 0;) {
      const Segment& s = segments[static_cast<size_t>(via[j])];
      out.push_back(s.glyph);
      out.back().repair = Repair::kCut;
      j = s.i;
    }
    std::reverse(out.begin(), out.end());
    return out;
  }

  // A capital right after a small letter, inside a word: more often two
  // letters that touch ("ld" read as "M", "rn" as "m" is the other kind).
  bool CapitalInWord(const Glyph& g, const Glyph* previous) const {
    if (!g.network || g.text.size() != 1 || previous == nullptr) return false;
    const Glyph& p = *previous;
    return std::isupper(static_cast<unsigned char>(g.text[0])) != 0 && p.text.size() == 1 &&
           std::islower(static_cast<unsigned char>(p.text[0])) != 0 &&
           g.box.left - p.box.right - 1 < kMinSpace * m_line->xHeight;
  }

  // A reading that two touching letters often take ("ri" as "ñ", "ti" as
  // "ü", "an" as "="): an accented letter or a sign seldom printed.  Such a
  // glyph is cut when its pieces read better.
  bool RareReading(const Glyph& g) const {
    if (!m_adaptive || !g.network || g.text.empty()) return false;
    if (g.text.size() == 1) return std::strchr("#%&*+<=>@[\\]^_`{|}~", g.text[0]) != nullptr;
    return !IsQuoteOrDash(g.text);
  }

  std::vector<Glyph> Split(std::vector<Glyph> glyphs) {
    std::vector<Glyph> out;
    for (Glyph& g : glyphs) {
      const bool capital = CapitalInWord(g, out.empty() ? nullptr : &out.back());
      const bool rare = RareReading(g);
      if (Doubtful(g) || capital || rare) {
        std::vector<Glyph> cut = BestCut(g, g.score - (capital ? kContextMisfit : 0.0));
        if (!cut.empty()) {
          for (Glyph& c : cut) out.push_back(std::move(c));
          continue;
        }
      }
      out.push_back(std::move(g));
    }
    return out;
  }

  // Glyphs [from, to) as one, not yet read: the ink of every glyph
  // (`network`: all of them read by the network, whose ink may be part of
  // their pieces' ink) or of all their pieces.
  Glyph Joined(const std::vector<Glyph>& glyphs, size_t from, size_t to, bool network) const {
    Glyph joined;
    joined.network = true;
    for (size_t k = from; k < to; ++k)
      joined.pieces.insert(joined.pieces.end(), glyphs[k].pieces.begin(), glyphs[k].pieces.end());
    UseInk(joined, joined.pieces);
    if (network) {
      joined.ink = glyphs[from].ink;
      for (size_t k = from + 1; k < to; ++k) joined.ink = Together(joined.ink, glyphs[k].ink);
    }
    joined.box = glyphs[from].box;
    for (size_t k = from + 1; k < to; ++k) joined.box = BoxUnion(joined.box, glyphs[k].box);
    return joined;
  }

  // Neighbours read together.  Glyphs closer than a letter gap (a mark
  // touching a letter: a bit broken off it that the shape rules took for a
  // full stop) make chains; in a chain every run of up to kJoinRun
  // neighbours no wider than a character, holding a doubtful glyph (or two
  // whose boxes overlap side by side), is read as one, and dynamic
  // programming over the chain keeps the grouping whose glyphs score best.
  // A grouping that a greedy pass would miss wins this way: the stem of a
  // broken "n" joins the arch after it, not the "a" before it (which two
  // read as "m").  Ties stay apart.
  void Join(std::vector<Glyph>& glyphs) {
    const double xh = m_line->xHeight;
    const auto mark = [](const Glyph& g) { return g.rule == Rule::kMark && g.pieces.size() == 1; };
    const auto alone = [](const Glyph& g) { return g.network ? g.score : std::log(kMarkSure); };
    // Whether glyphs k and k + 1 may be read together.
    const auto linked = [&](size_t k) {
      const Glyph& a = glyphs[k];
      const Glyph& b = glyphs[k + 1];
      const bool withMark = (mark(a) && b.network) || (a.network && mark(b));
      if (!(a.network && b.network) && !withMark) return false;
      return b.box.left - a.box.right - 1 <= (withMark ? kMarkJoinGap : kJoinGap) * xh;
    };
    std::vector<Glyph> out;
    out.reserve(glyphs.size());
    for (size_t first = 0; first < glyphs.size();) {
      size_t last = first + 1;  // the chain is first .. last - 1
      while (last < glyphs.size() && linked(last - 1)) ++last;
      const size_t n = last - first;
      // best[i]: the best score of the chain's first i glyphs; group[i] the
      // glyph ending there when it is a joined one.
      std::vector<double> best(n + 1, -1e300);
      std::vector<size_t> from(n + 1, 0);
      std::vector<Glyph> group(n + 1);
      best[0] = 0.0;
      for (size_t i = 0; i < n; ++i) {
        // best[i] is final here: every grouping into i starts before it.
        // A glyph alone wins a tie with a group that ends where it does.
        if (best[i] + alone(glyphs[first + i]) >= best[i + 1]) {
          best[i + 1] = best[i] + alone(glyphs[first + i]);
          from[i + 1] = i;
        }
        bool doubtful = Doubtful(glyphs[first + i]);
        bool overlapping = false, sideBySide = false, network = glyphs[first + i].network;
        bool oneCut = true;  // every glyph of the group a piece cut from one glyph
        for (size_t j = i + 2; j <= n && j - i <= kJoinRun; ++j) {
          const Glyph& a = glyphs[first + j - 2];
          const Glyph& b = glyphs[first + j - 1];
          doubtful = doubtful || Doubtful(b);
          network = network && b.network;
          // Boxes that overlap side by side may be one glyph in two pieces
          // (the rings of "%"), whatever each reads as; the "not one
          // character" output keeps kerned letters ("To") apart.  Two pieces
          // cut from one glyph (the f and i of a ligature, the dot's box
          // reaching over the f) stand side by side however their boxes lie.
          const bool cutApart =
              a.repair == Repair::kCut && b.repair == Repair::kCut && a.pieces == b.pieces;
          const bool overlap = m_adaptive && b.box.left <= a.box.right && !cutApart;
          overlapping = overlapping || overlap;
          sideBySide = sideBySide || !overlap;
          oneCut = oneCut && cutApart;
          if (!doubtful && !overlapping) continue;
          // The cut search chose these pieces over every run of them, the
          // whole glyph among them: read together they are nothing new.
          if (oneCut) continue;
          Glyph joined = Joined(glyphs, first + i, first + j, network);
          if (joined.ink.box.Width() > kWidest * xh) break;
          const std::vector<Ranking> rank = Classify({&joined.ink});
          Settle(joined, rank[0]);
          // Glyphs side by side are not joined into an accented letter or a
          // rare sign: "r" and "i" look like "ñ", a broken letter does not;
          // nor into a letter whose size does not fit the line (a stem and
          // the "e" after it as a wide "e"): a broken letter's pieces make
          // the letter's own size.
          if (sideBySide && (RareReading(joined) || joined.misfit)) continue;
          const Glyph* before = first + i > 0 ? &glyphs[first + i - 1] : nullptr;
          if (CapitalInWord(joined, before)) joined.score -= kContextMisfit;
          if (best[i] + joined.score > best[j]) {
            best[j] = best[i] + joined.score;
            from[j] = i;
            joined.repair = Repair::kJoined;
            group[j] = std::move(joined);
          }
        }
      }
      std::vector<Glyph> chain;
      for (size_t j = n; j > 0; j = from[j]) {
        if (from[j] + 1 == j) chain.push_back(std::move(glyphs[first + j - 1]));
        else chain.push_back(std::move(group[j]));
      }
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) out.push_back(std::move(*it));
      first = last;
    }
    glyphs = std::move(out);
  }

  static bool Closing(const Glyph& g) {
    return g.text.size() == 1 && std::strchr(".,;:!?)]}", g.text[0]) != nullptr;
  }
  static bool Point(const Glyph& g) { return g.text == "." || g.text == ","; }
  static bool Figure(const Glyph& g) {
    return g.text.size() == 1 && std::isdigit(static_cast<unsigned char>(g.text[0])) != 0;
  }

  void MarkSpaces(std::vector<Glyph>& glyphs) const {
    if (glyphs.size() < 2) return;
    const double xh = m_line->xHeight;
    std::vector<double> gaps;
    int reach = glyphs[0].box.right;
    for (size_t k = 1; k < glyphs.size(); ++k) {
      gaps.push_back((glyphs[k].box.left - reach - 1) / xh);
      reach = std::max(reach, glyphs[k].box.right);
    }
    double threshold = kDefaultSpace;
    // Gaps wider than an x-height are spaces whatever the split; they
    // count as one x-height so that one wide gap does not pull the split.
    std::vector<double> sorted = gaps;
    for (double& v : sorted) v = std::min(v, 1.0);
    std::sort(sorted.begin(), sorted.end());
    const TwoClasses classes = SplitTwoClasses(sorted);
    if (classes.split > 0) {
      const double low = sorted[classes.split - 1], high = sorted[classes.split];
      if (classes.highMean >= 0.25 && classes.highMean >= 1.8 * std::max(classes.lowMean, 0.05))
        threshold = std::clamp(0.5 * (low + high), kMinSpace, kMaxSpace);
    }
    for (size_t k = 1; k < glyphs.size(); ++k) {
      const Glyph& a = glyphs[k - 1];
      const Glyph& b = glyphs[k];
      bool space = gaps[k - 1] >= threshold;
      if (Figure(a) && Figure(b)) {
        const double centres = 0.5 * ((b.box.left + b.box.right) - (a.box.left + a.box.right));
        space = centres >= kFigureCell * xh && gaps[k - 1] >= kMinSpace;
      } else if (k >= 2 && Point(a) && Figure(glyphs[k - 2]) && Figure(b)) {
        // "6.15", "5,000": the figures either side of a point, as cells.
        const Glyph& f = glyphs[k - 2];
        const double centres = 0.5 * ((b.box.left + b.box.right) - (f.box.left + f.box.right));
        space = centres >= kDecimalCell * xh;
      } else if (Closing(b) && !Closing(a)) {
        space = gaps[k - 1] >= std::max(threshold, kPunctuationSpace);
      }
      glyphs[k - 1].space = space;
    }
  }

  // The double quote that two single ones side by side make, or null.
  static const char* DoubleQuote(const std::string& a, const std::string& b) {
    if (a == "'" && b == "'") return "\"";
    if (a == "\u2018" && b == "\u2018") return "\u201C";
    if (a == "\u2019" && b == "\u2019") return "\u201D";
    return nullptr;
  }

  void ApplyWordContext(std::vector<Glyph>& glyphs) const {
    // Two apostrophes side by side: a double quote (curly ones stay curly).
    for (size_t k = 0; k + 1 < glyphs.size(); ++k) {
      Glyph& a = glyphs[k];
      Glyph& b = glyphs[k + 1];
      const char* doubled = DoubleQuote(a.text, b.text);
      if (doubled != nullptr && !a.space &&
          b.box.left - a.box.right - 1 <= kQuoteGap * m_line->xHeight) {
        a.text = doubled;
        a.box = BoxUnion(a.box, b.box);
        a.space = b.space;
        b.pieces.clear();
      }
    }
    glyphs.erase(std::remove_if(glyphs.begin(), glyphs.end(),
                                [](const Glyph& g) { return g.pieces.empty(); }),
                 glyphs.end());
    const auto ambiguous = [](char c) { return c == 'l' || c == 'I' || c == '1' || c == '0'; };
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
        if (c == 'l' || c == 'I' || c == '1') {
          if (digits > 0 && digits >= lower + upper) to = '1';
          else if (lower > 0 && upper == 0 && !(k == firstLetter && c == 'I')) to = 'l';
          else if (upper > 0 && lower == 0) to = 'I';
        } else if (c == '0' || c == 'o' || c == 'O') {
          if (digits > 0 && digits >= lower + upper) to = '0';
          else if (c == '0' && lower + upper > 0)
            to = ByHeight('o', Shape(g.ink.box), m_ascender);
        }
        if (to != c) {
          g.text = std::string(1, to);
          g.rule = Rule::kWordContext;
        }
      }
      start = end;
    }
    if (m_adaptive) ReadFigures(glyphs);
  }

  void ReadFigures(std::vector<Glyph>& glyphs) const {
    std::vector<WordGlyph> words;
    for (const Glyph& g : glyphs) words.push_back({g.text, g.space, g.network});
    for (const size_t k : CapitalsAmongLookAlikes(words)) {
      glyphs[k].text = words[k].text;
      glyphs[k].rule = Rule::kWordContext;
    }
    for (const size_t k : FiguresAmongLookAlikes(words)) {
      glyphs[k].text = words[k].text;
      glyphs[k].rule = Rule::kWordContext;
    }
  }

  const CNeuralNet& m_net;
  const PageLayout& m_layout;
  const int m_threshold;
  const bool m_adaptive;  // the adaptive network (adaptive_classes.h)
  const TextLine* m_line = nullptr;
  double m_ascender = 1.45;
  CCharacterInput m_input;
  CNeuralNet::Workspace m_work;
  std::vector<double> m_features, m_outputs;
  std::vector<uint8_t> m_buffer;
  std::unordered_map<Seen, Ranking, SeenHash> m_seen;
};

// Whether a line reads as text: enough of its glyphs read by the network
// with some confidence (at least 40% of them; one of a line shorter than
// kNoiseGlyphs).  Noise and a picture's texture give lines that do not, and
// are left out rather than written as garbage.
enum class LineKind { kText, kShortText, kNoise };
LineKind KindOf(const std::vector<Glyph>& glyphs) {
  size_t sure = 0;
  for (const Glyph& g : glyphs)
    if (g.network && g.score >= std::log(kNoiseSure)) ++sure;
  if (glyphs.size() < kNoiseGlyphs) return sure >= 1 ? LineKind::kShortText : LineKind::kNoise;
  return sure * 10 >= glyphs.size() * 4 ? LineKind::kText : LineKind::kNoise;
}

double Score(const std::vector<Glyph>& glyphs) {
  double sum = 0.0;
  for (const Glyph& g : glyphs) sum += g.score;
  return sum;
}

// A line read with its model.  On a page where no line showed both the
// x-height and the ascender height, a line's one height may be either (a
// line of small letters alone, "moon", or of capitals): it is read both
// ways and the reading that scores better is kept, with its model.
std::vector<Glyph> ReadLine(LineReader& reader, TextLine& line) {
  std::vector<Glyph> glyphs = reader.Read(line);
  if (line.proportionsSeen || line.oneHeight <= 0.0 || line.xHeight <= 0.0) return glyphs;
  TextLine other = line;
  const double ratio = line.ascender / line.xHeight;
  if (line.ascender == line.oneHeight) {
    other.xHeight = line.oneHeight;
    other.ascender = line.oneHeight * ratio;
  } else {
    other.xHeight = line.oneHeight / ratio;
    other.ascender = line.oneHeight;
  }
  std::vector<Glyph> alternative = reader.Read(other);
  if (Score(alternative) <= Score(glyphs)) return glyphs;
  line = other;
  return alternative;
}

}  // namespace

PageResult ReadAdaptive(const CNeuralNet& net, const PageView& page, int threshold,
                        ReadObserver* observer) {
  PageResult result;
  const auto cancelled = [observer] {
    if (observer == nullptr || !observer->Cancelled()) return false;
    return true;
  };
  if (cancelled()) {
    result.status = ReadStatus::kCancelled;
    result.reason = DescribeFailure(result);
    return result;
  }
  const PageLayout layout = AnalysePage(page);
  result.skipped = layout.skipped;
  LineReader reader(net, layout, threshold);
  std::vector<std::vector<Glyph>> read;
  std::vector<TextLine> models;  // as read
  models.reserve(layout.lines.size());
  std::vector<LineKind> kinds;
  size_t text = 0, noise = 0;
  result.adaptiveClasses = IsAdaptiveNetwork(net);
  bool continued = false;  // the last line of text ended with a hyphen
  for (const TextLine& l : layout.lines) {
    if (cancelled()) {
      PageResult stopped;
      stopped.status = ReadStatus::kCancelled;
      stopped.reason = DescribeFailure(stopped);
      return stopped;
    }
    models.push_back(l);
    reader.Forget();
    read.push_back(ReadLine(reader, models.back()));
    kinds.push_back(KindOf(read.back()));
    if (kinds.back() == LineKind::kText) ++text;
    if (kinds.back() == LineKind::kNoise) ++noise;
    // The lexicon, with what the line's reading classified at hand.
    if (result.adaptiveClasses && !read.back().empty() && kinds.back() != LineKind::kNoise) {
      reader.Spell(read.back(), models.back(), continued);
      continued = IsHyphen(read.back().back().text);
    }
  }
  // On a page where noise outnumbers text, short lines are noise too.
  const bool noisy = noise > text;
  int line = 0;
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const TextLine& l = models[i];
    const std::vector<Glyph>& glyphs = read[i];
    if (glyphs.empty() || kinds[i] == LineKind::kNoise || (noisy && kinds[i] == LineKind::kShortText))
      continue;
    LineGeometry geometry;
    geometry.box = layout.ToPage(l.box);
    geometry.baseline = l.BaselineAt(0.5 * (l.box.left + l.box.right));
    geometry.xHeight = l.xHeight;
    geometry.ascender = l.ascender;
    result.lines.push_back(geometry);
    for (size_t k = 0; k < glyphs.size(); ++k) {
      const Glyph& g = glyphs[k];
      CharacterResult c;
      c.text = g.text;
      if (k + 1 == glyphs.size()) c.text += '\n';
      else if (g.space) c.text += ' ';
      c.character = g.text.empty() ? ' ' : g.text[0];
      c.box = layout.ToPage(g.box);
      c.line = line;
      c.winner = g.rank.winner;
      c.winnerValue = g.rank.winnerValue;
      c.runnerUp = g.rank.runnerUp;
      c.runnerUpValue = g.rank.runnerUpValue;
      c.rule = g.rule;
      c.repair = g.repair;
      result.characters.push_back(std::move(c));
    }
    ++line;
  }
  result.lineCount = line;
  return result;
}

GlyphUnits AdaptiveGlyphUnits(const CNeuralNet& net, const PageView& page, int threshold) {
  GlyphUnits out;
  const PageLayout layout = AnalysePage(page);
  out.turned = layout.angle != 0.0;
  LineReader reader(net, layout, threshold);
  int line = 0;
  for (const TextLine& l : layout.lines) {
    for (GlyphUnit& u : reader.Units(l)) {
      u.line = line;
      out.units.push_back(std::move(u));
    }
    ++line;
  }
  return out;
}

}  // namespace lumiro
