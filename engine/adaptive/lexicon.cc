// lexicon.cc - a sorted list of words searched by halves (and the same
// words spelt backwards, to find them by their endings), the cheapest
// spelling of a word that the list holds (every subset of at most a few
// swaps, cheapest first), and the words of a line that it does not hold.
#include "engine/adaptive/lexicon.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <cstdint>
#include <limits>

#include "engine/adaptive/adaptive_classes.h"

namespace lumiro {
namespace {

// Built from the word lists by tools/lexicon/make_lexicon.cc: every word on
// a line of its own, sorted, in small letters, and where each starts.
const char kWords[] =
#include "lexicon_words.inc"
    ;
const uint32_t kWordStarts[] = {
#include "lexicon_word_starts.inc"
};

// The same words spelt backwards, sorted: the words by their endings.
const char kEndings[] =
#include "lexicon_endings.inc"
    ;
const uint32_t kEndingStarts[] = {
#include "lexicon_ending_starts.inc"
};

// A sorted list of words in one text: word i is text[starts[i]] up to the
// line's end.  Nothing is built at run time.
struct WordList {
  const char* text;
  const uint32_t* starts;
  uint32_t count;
  std::string_view operator[](uint32_t i) const {
    return {text + starts[i], starts[i + 1] - starts[i] - 1};
  }
  // The first index in [from, count) whose word is not before `w` in the
  // order `before` (words before `w` come first in that order).
  template <typename Before>
  uint32_t PartitionPoint(uint32_t from, Before before) const {
    uint32_t lo = from, hi = count;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (before((*this)[mid])) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }
  // The words that begin with `start`, as a range of indices.
  std::pair<uint32_t, uint32_t> Stretch(std::string_view start) const {
    const uint32_t first = PartitionPoint(0, [&](std::string_view w) { return w < start; });
    const uint32_t last =
        PartitionPoint(first, [&](std::string_view w) { return w.starts_with(start); });
    return {first, last};
  }
  bool Holds(std::string_view w) const {
    const auto [first, last] = Stretch(w);
    return first < last && (*this)[first] == w;
  }
};

constexpr uint32_t kWordCount = sizeof kWordStarts / sizeof kWordStarts[0] - 1;
static_assert(sizeof kEndingStarts == sizeof kWordStarts, "the two lists hold the same words");

const WordList& Words() {
  static constexpr WordList words{kWords, kWordStarts, kWordCount};
  return words;
}

const WordList& ReversedWords() {
  static constexpr WordList words{kEndings, kEndingStarts, kWordCount};
  return words;
}

// Small letters, U+2019 as an apostrophe.
std::string Normal(std::string_view word) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word.substr(i, 3) == "\u2019") {
      out += '\'';
      i += 2;
    } else {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
    }
  }
  return out;
}

// Letters, with at most one apostrophe between two of them.
bool Spelling(std::string_view s) {
  const auto letter = [](char c) {
    return static_cast<unsigned char>(c) < 128 && std::isalpha(static_cast<unsigned char>(c)) != 0;
  };
  const size_t apostrophe = s.find('\'');
  if (apostrophe != std::string_view::npos &&
      (apostrophe == 0 || apostrophe + 1 == s.size() || s.find('\'', apostrophe + 1) != s.npos))
    return false;
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) { return c == '\'' || letter(c); });
}


bool Apostrophe(const std::string& s) { return s == "'" || s == "\u2019"; }

// A mark a word's run of letters may end at.
bool Bound(const std::string& s) {
  if (s.size() == 1) return std::strchr("-'\"()[].,;:!?/", s[0]) != nullptr;
  return IsQuoteOrDash(s);
}

}  // namespace

bool IsLetter(std::string_view text) {
  return text.size() == 1 && static_cast<unsigned char>(text[0]) < 128 &&
         std::isalpha(static_cast<unsigned char>(text[0])) != 0;
}

bool IsHyphen(std::string_view text) { return text == "-" || text == "\u2013" || text == "\u2010"; }

std::vector<size_t> SpellLine(const std::vector<LineLetter>& line, bool continued,
                              const SpellingLimits& limits) {
  std::vector<size_t> out;
  size_t firstLetter = line.size();
  for (size_t k = 0; k < line.size() && firstLetter == line.size(); ++k)
    if (IsLetter(line[k].text)) firstLetter = k;
  std::vector<LetterChoice> letters;
  std::vector<size_t> swapped;
  size_t k = 0;
  while (k < line.size()) {
    if (!IsLetter(line[k].text)) {
      ++k;
      continue;
    }
    // The run: letters, and an apostrophe between two of them ("we've").
    size_t end = k + 1;
    bool apostrophe = false;
    while (end < line.size() && !line[end - 1].spaceAfter) {
      if (IsLetter(line[end].text)) {
        ++end;
      } else if (!apostrophe && Apostrophe(line[end].text) && !line[end].spaceAfter &&
                 end + 1 < line.size() && IsLetter(line[end + 1].text)) {
        apostrophe = true;
        end += 2;
      } else {
        break;
      }
    }
    const bool openStart = k == 0 || line[k - 1].spaceAfter || Bound(line[k - 1].text);
    const bool openEnd = end == line.size() || line[end - 1].spaceAfter || Bound(line[end].text);
    const bool half = (end + 1 == line.size() && !line[end - 1].spaceAfter && IsHyphen(line[end].text)) ||
                      (continued && k == firstLetter);
    if (openStart && openEnd && !half && end - k - (apostrophe ? 1 : 0) >= limits.shortest) {
      letters.clear();
      for (size_t i = k; i < end; ++i) {
        const LineLetter& g = line[i];
        LetterChoice c;
        c.text = g.text;
        const bool sameCase =
            IsLetter(g.other) && g.other != g.text &&
            (std::isupper(static_cast<unsigned char>(g.other[0])) != 0) ==
                (std::isupper(static_cast<unsigned char>(g.text[0])) != 0);
        if (sameCase) {
          c.other = g.other;
          c.cost = std::max(g.cost, 0.0);
        }
        letters.push_back(std::move(c));
      }
      ChooseSpelling(letters, limits.maxSwaps, limits.maxCost, swapped);
      for (const size_t i : swapped) out.push_back(k + i);
    }
    k = end;
  }
  return out;
}

std::vector<GlyphSpan> UnknownWords(const std::vector<LineLetter>& line, bool continued) {
  static constexpr std::array<std::string_view, 6> kOpening = {"\"", "'", "(", "[", "\u201C", "\u2018"};
  static constexpr std::array<std::string_view, 14> kClosing = {
      "\"", "'", ")", "]", ".", ",", ";", ":", "!", "?", "\u201D", "\u2019", "\u2026", "*"};
  const auto in = [](const auto& set, const std::string& t) {
    return std::find(set.begin(), set.end(), t) != set.end();
  };
  const auto split = [](const std::string& t) { return IsHyphen(t) || t == "\u2014"; };
  std::vector<GlyphSpan> out;
  size_t firstCore = line.size();
  size_t k = 0;
  while (k < line.size()) {
    // A piece of a word: up to a space or a hyphen.
    size_t end = k;
    while (end < line.size() && !split(line[end].text)) {
      ++end;
      if (line[end - 1].spaceAfter) break;
    }
    size_t b = k, e = end;
    while (b < e && in(kOpening, line[b].text)) ++b;
    while (e > b && in(kClosing, line[e - 1].text)) --e;
    if (b < e && firstCore == line.size()) firstCore = b;
    const bool lineEndsHyphen = end + 1 == line.size() && split(line[end].text) && e == end &&
                                !line[end - 1].spaceAfter;
    bool letter = false, figure = false;
    std::string text;
    for (size_t i = b; i < e; ++i) {
      const std::string& t = line[i].text;
      letter = letter || IsLetter(t);
      figure = figure || (t.size() == 1 && std::isdigit(static_cast<unsigned char>(t[0])) != 0);
      text += t;
    }
    const bool half = lineEndsHyphen || (continued && b == firstCore);
    if (e >= b + 2 && letter && !figure && !half && !InLexicon(text)) out.push_back({b, e});
    k = end < line.size() && split(line[end].text) ? end + 1 : end;
  }
  return out;
}

bool WordsFit(std::string_view prefixText, std::string_view suffixText, size_t minMiddle,
              size_t maxMiddle) {
  const std::string prefix = Normal(prefixText), suffix = Normal(suffixText);
  const std::string xiffus(suffix.rbegin(), suffix.rend()), xiferp(prefix.rbegin(), prefix.rend());
  const size_t shortest = prefix.size() + suffix.size() + minMiddle;
  const size_t longest = prefix.size() + suffix.size() + maxMiddle;
  // Through the shorter of the stretches that share the beginning or the
  // ending (the words spelt backwards).
  const auto [pFirst, pLast] = Words().Stretch(prefix);
  const auto [sFirst, sLast] = ReversedWords().Stretch(xiffus);
  const bool byEnding = sLast - sFirst < pLast - pFirst;
  const WordList& list = byEnding ? ReversedWords() : Words();
  const uint32_t first = byEnding ? sFirst : pFirst, last = byEnding ? sLast : pLast;
  const std::string_view other = byEnding ? std::string_view(xiferp) : std::string_view(suffix);
  for (uint32_t i = first; i < last; ++i) {
    const std::string_view w = list[i];
    if (w.size() >= shortest && w.size() <= longest && w.ends_with(other)) return true;
  }
  return false;
}

bool SpellsWord(const std::vector<std::string>& texts) {
  std::string word;
  for (const std::string& t : texts) word += t;
  return InLexicon(word);
}

bool InLexicon(std::string_view word) {
  const std::string lower = Normal(word);
  if (!Spelling(lower)) return false;
  return Words().Holds(lower);
}

void ChooseSpelling(const std::vector<LetterChoice>& letters, int maxSwaps, double maxCost,
                    std::vector<size_t>& swapped) {
  swapped.clear();
  std::string read;
  for (const LetterChoice& l : letters) read += l.text;
  if (InLexicon(read)) return;
  // The letters that may be swapped, cheapest first.
  std::vector<size_t> open;
  for (size_t i = 0; i < letters.size(); ++i)
    if (!letters[i].other.empty() && letters[i].cost <= maxCost) open.push_back(i);
  std::stable_sort(open.begin(), open.end(),
                   [&](size_t a, size_t b) { return letters[a].cost < letters[b].cost; });
  double best = std::numeric_limits<double>::infinity();
  size_t bestCount = 0;
  std::vector<size_t> chosen, current;
  // Depth-first over subsets of `open` in index order of that list; a
  // subset's cost only grows as letters join it, so a branch ends as soon
  // as it costs more than the best found or than maxCost.
  const auto spell = [&]() {
    std::string s;
    size_t next = 0;
    std::vector<size_t> sorted = current;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < letters.size(); ++i) {
      if (next < sorted.size() && sorted[next] == i) {
        s += letters[i].other;
        ++next;
      } else {
        s += letters[i].text;
      }
    }
    return s;
  };
  const auto search = [&](auto&& self, size_t from, double cost) -> void {
    for (size_t k = from; k < open.size(); ++k) {
      const double c = cost + letters[open[k]].cost;
      if (c > maxCost || c > best) continue;
      current.push_back(open[k]);
      const bool better = c < best || (c == best && current.size() < bestCount);
      if (better && InLexicon(spell())) {
        best = c;
        bestCount = current.size();
        chosen = current;
      }
      if (static_cast<int>(current.size()) < maxSwaps) self(self, k + 1, c);
      current.pop_back();
    }
  };
  search(search, 0, 0.0);
  std::sort(chosen.begin(), chosen.end());
  swapped = chosen;
}

}  // namespace lumiro
