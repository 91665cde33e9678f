// error_rates.cc - edit distances by the two-row Levenshtein recurrence,
// alignments by the full table and a backtrace; texts normalised by a table
// of code points and their ASCII forms.
#include "tools/training/error_rates.h"

#include <algorithm>
#include <cctype>

namespace lumiro::training {

// Scores a recognised text against its truth as edit counts over glyphs, characters and words, and
// lists the glyph edits of one best alignment. The texts are first folded to plain ASCII forms,
// then stripped or squeezed of white space, and for glyphs and characters decoded last, so that
// one edit is one code point and not one byte. Counts are summed with += and divided only in Rate,
// which gives the bare error count when the truth is empty. The functions share no state.
double ErrorCount::Rate() const {
  if (length == 0) return errors == 0 ? 0.0 : static_cast<double>(errors);
  return static_cast<double>(errors) / static_cast<double>(length);
}

ErrorCount& ErrorCount::operator+=(const ErrorCount& other) {
  // Adding counts weights each text by its length: 1 error in 10 plus 0 in 90 gives 0.01, where
  // the mean of the two rates would be 0.05.
  errors += other.errors;
  length += other.length;
  return *this;
}

TextErrors& TextErrors::operator+=(const TextErrors& other) {
  glyphs += other.glyphs;
  characters += other.characters;
  words += other.words;
  return *this;
}

namespace {

template <typename Seq>
size_t Levenshtein(const Seq& a, const Seq& b) {
  // Two rows are enough for the distance alone: prev[j] is the cost of turning the first i - 1
  // elements of a into the first j of b.
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // For "ab" against "b", row 1 ends in 1 (substitute a); in row 2 the match adds 0 to prev[0]
      // = 1, so the distance is 1.
      const size_t sub = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({sub, prev[j] + 1, cur[j - 1] + 1});
    }
    prev.swap(cur);
  }
  // The last swap left the finished row in prev; with an empty a, this is still row 0 and yields
  // b.size().
  return prev[b.size()];
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
  return Levenshtein(a, b);
}

size_t EditDistance(std::u32string_view a, std::u32string_view b) {
  return Levenshtein(a, b);
}

size_t EditDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return Levenshtein(a, b);
}

std::string RemoveWhiteSpace(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (!IsBlank(c)) out += c;
  }
  return out;
}

std::string NormaliseSpacing(std::string_view text) {
  std::string out;
  size_t start = 0;
  // With <= the empty piece after a final newline is visited too; start = end + 1 then passes the
  // size and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line;
    bool pendingSpace = false;
    for (size_t i = start; i < end; ++i) {
      const char c = text[i];
      if (IsBlank(c)) {
        // A blank is only noted here and written once another character follows, so blanks at
        // either end of a line vanish: "  a \t b " becomes "a b".
        pendingSpace = !line.empty();
      } else {
        if (pendingSpace) line += ' ';
        pendingSpace = false;
        line += c;
      }
    }
    if (!line.empty()) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    start = end + 1;
  }
  return out;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (IsBlank(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no blank after it to push it out.
  if (!word.empty()) words.push_back(word);
  return words;
}

namespace {

// A code point and the ASCII it is scored as.
struct ScoredForm {
  char32_t code;
  const char* ascii;
};
constexpr ScoredForm kScoredForms[] = {
    {U'\u00A0', " "},   {U'\u2012', "-"},   {U'\u2013', "-"},   {U'\u2014', "-"},
    {U'\u2212', "-"},   {U'\u2018', "'"},   {U'\u2019', "'"},   {U'\u201A', "'"},
    {U'\u201B', "'"},   {U'\u201C', "\""},  {U'\u201D', "\""},  {U'\u201E', "\""},
    {U'\u201F', "\""},  {U'\uFB00', "ff"},  {U'\uFB01', "fi"},  {U'\uFB02', "fl"},
    {U'\uFB03', "ffi"}, {U'\uFB04', "ffl"},
};

// The length of the valid UTF-8 sequence at text[i] and its code point;
// 0 when none starts there.
size_t DecodeAt(std::string_view text, size_t i, char32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  size_t n = 0;
  if (b < 0x80) {
    code = b;
    return 1;
  }
  // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    code = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    code = b & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte appends six bits: E2 80 93 goes from 2 to 0x80 to 0x2013.
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  // Rejects overlong forms, values past the Unicode range and surrogates. The code is already
  // written by then, so callers must test the length before using it.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const size_t n = DecodeAt(text, i, code);
    out += n != 0 ? code : static_cast<char32_t>(static_cast<unsigned char>(text[i]));
    i += n != 0 ? n : 1;
  }
  return out;
}

std::string NormaliseForScoring(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const size_t n = DecodeAt(text, i, code);
    // Tested before the table, on raw bytes, and consumes two of them: three apostrophes give one
    // double quote and one apostrophe.
    if ((text[i] == '`' || text[i] == '\'') && i + 1 < text.size() && text[i + 1] == text[i]) {
      out += '"';
      i += 2;
      continue;
    }
    const char* ascii = nullptr;
    for (const ScoredForm& f : kScoredForms) {
      // Without n > 1, a value left behind by a failed decode could match a table entry.
      if (n > 1 && f.code == code) ascii = f.ascii;
    }
    if (ascii != nullptr) {
      out += ascii;
    } else {
      out.append(text.substr(i, n != 0 ? n : 1));
    }
    i += n != 0 ? n : 1;
  }
  return out;
}

TextErrors CompareTexts(std::string_view truthText, std::string_view recognisedText) {
  const std::string truth = NormaliseForScoring(truthText);
  const std::string recognised = NormaliseForScoring(recognisedText);
  TextErrors e;
  const std::u32string tg = CodePoints(RemoveWhiteSpace(truth));
  const std::u32string rg = CodePoints(RemoveWhiteSpace(recognised));
  e.glyphs = {EditDistance(tg, rg), tg.size()};
  const std::u32string tc = CodePoints(NormaliseSpacing(truth));
  // Line breaks survive the spacing step and count: "ab\ncd" read as "ab cd" is 1 error in 5
  // characters.
  const std::u32string rc = CodePoints(NormaliseSpacing(recognised));
  e.characters = {EditDistance(tc, rc), tc.size()};
  const std::vector<std::string> tw = SplitWords(truth), rw = SplitWords(recognised);
  e.words = {EditDistance(tw, rw), tw.size()};
  return e;
}

std::vector<GlyphEdit> GlyphEdits(std::string_view truth, std::string_view recognised) {
  const std::u32string a = CodePoints(RemoveWhiteSpace(NormaliseForScoring(truth)));
  const std::u32string b = CodePoints(RemoveWhiteSpace(NormaliseForScoring(recognised)));
  const size_t n = a.size(), m = b.size();
  // The backtrace needs the whole table, so memory grows with the product of the lengths: 3000 by
  // 3000 glyphs take about 72 MB with 8-byte sizes.
  std::vector<size_t> d((n + 1) * (m + 1));
  const auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
  for (size_t i = 0; i <= n; ++i) d[at(i, 0)] = i;
  for (size_t j = 0; j <= m; ++j) d[at(0, j)] = j;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      d[at(i, j)] = std::min({d[at(i - 1, j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1),
                              d[at(i - 1, j)] + 1, d[at(i, j - 1)] + 1});
    }
  }
  std::vector<GlyphEdit> edits;
  size_t i = n, j = m;
  while (i > 0 || j > 0) {
    // Trying the diagonal first is what makes ties prefer substitution; matches take this path too
    // but leave no edit.
    if (i > 0 && j > 0 && d[at(i, j)] == d[at(i - 1, j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1)) {
      if (a[i - 1] != b[j - 1]) edits.push_back({a[i - 1], b[j - 1]});
      --i;
      --j;
    } else if (i > 0 && d[at(i, j)] == d[at(i - 1, j)] + 1) {
      edits.push_back({a[i - 1], 0});
      --i;
    } else {
      // Here j is above 0: in column 0 the deletion test holds, as each cell there is one more
      // than the cell above.
      edits.push_back({0, b[j - 1]});
      --j;
    }
  }
  // The walk ran from the end of the texts to their start.
  std::reverse(edits.begin(), edits.end());
  return edits;
}

}  // namespace lumiro::training
