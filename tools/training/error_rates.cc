// error_rates.cc - edit distances by the two-row Levenshtein recurrence,
// alignments by the full table and a backtrace.
#include "tools/training/error_rates.h"

#include <algorithm>
#include <cctype>

namespace lumiro::training {

double ErrorCount::Rate() const {
  if (length == 0) return errors == 0 ? 0.0 : static_cast<double>(errors);
  return static_cast<double>(errors) / static_cast<double>(length);
}

ErrorCount& ErrorCount::operator+=(const ErrorCount& other) {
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
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t sub = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({sub, prev[j] + 1, cur[j - 1] + 1});
    }
    prev.swap(cur);
  }
  return prev[b.size()];
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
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
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line;
    bool pendingSpace = false;
    for (size_t i = start; i < end; ++i) {
      const char c = text[i];
      if (IsBlank(c)) {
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
  if (!word.empty()) words.push_back(word);
  return words;
}

TextErrors CompareTexts(std::string_view truth, std::string_view recognised) {
  TextErrors e;
  const std::string tg = RemoveWhiteSpace(truth), rg = RemoveWhiteSpace(recognised);
  e.glyphs = {EditDistance(tg, rg), tg.size()};
  const std::string tc = NormaliseSpacing(truth), rc = NormaliseSpacing(recognised);
  e.characters = {EditDistance(tc, rc), tc.size()};
  const std::vector<std::string> tw = SplitWords(truth), rw = SplitWords(recognised);
  e.words = {EditDistance(tw, rw), tw.size()};
  return e;
}

std::vector<GlyphEdit> GlyphEdits(std::string_view truth, std::string_view recognised) {
  const std::string a = RemoveWhiteSpace(truth), b = RemoveWhiteSpace(recognised);
  const size_t n = a.size(), m = b.size();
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
    if (i > 0 && j > 0 && d[at(i, j)] == d[at(i - 1, j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1)) {
      if (a[i - 1] != b[j - 1]) edits.push_back({a[i - 1], b[j - 1]});
      --i;
      --j;
    } else if (i > 0 && d[at(i, j)] == d[at(i - 1, j)] + 1) {
      edits.push_back({a[i - 1], 0});
      --i;
    } else {
      edits.push_back({0, b[j - 1]});
      --j;
    }
  }
  std::reverse(edits.begin(), edits.end());
  return edits;
}

}  // namespace lumiro::training
