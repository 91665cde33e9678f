// make_lexicon.cc - builds the lexicon that adaptive reading compiles in
// (engine/adaptive/lexicon.h) from word lists of one word a line.
//
//   lumiro_make_lexicon DIR LIST...
//
// Keeps every entry of ASCII letters, with one apostrophe between two of
// them or none ("we've", "cat's"); in small letters, without repeats.
// Writes into DIR lexicon_words.inc, the words sorted, and
// lexicon_endings.inc, each spelt backwards, sorted (the words by their
// endings), as C string literals of one word a line, each word ended by
// "\n"; and lexicon_word_starts.inc and lexicon_ending_starts.inc, where
// each word starts in those texts (one more: the end), as C numbers, so
// that the program finds its words without building an index.  Each file
// is replaced whole: written beside itself, then renamed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool Entry(const std::string& w) {
  const size_t apostrophe = w.find('\'');
  if (apostrophe != std::string::npos &&
      (apostrophe == 0 || apostrophe + 1 == w.size() || w.find('\'', apostrophe + 1) != std::string::npos))
    return false;
  return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
    return c == '\'' || (static_cast<unsigned char>(c) < 128 && std::isalpha(static_cast<unsigned char>(c)));
  });
}

// Where each word starts in the text of Literals (and, last, its end).
std::string Starts(const std::vector<std::string>& words) {
  std::string out;
  size_t at = 0;
  for (const std::string& w : words) {
    out += std::to_string(at) + ",\n";
    at += w.size() + 1;
  }
  out += std::to_string(at) + "\n";
  return out;
}

std::string Literals(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    out += '"';
    for (const char c : w) {
      if (c == '\'') out += "\\'";
      else out += c;
    }
    out += "\\n\"\n";
  }
  return out;
}

bool Write(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path temporary = path.string() + ".new";
  {
    std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f.flush()) {
      std::cerr << "lumiro_make_lexicon: cannot write " << temporary << "\n";
      return false;
    }
  }
  std::error_code e;
  std::filesystem::rename(temporary, path, e);
  if (e) std::cerr << "lumiro_make_lexicon: cannot replace " << path << ": " << e.message() << "\n";
  return !e;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: lumiro_make_lexicon DIR LIST...\n";
    return 2;
  }
  std::vector<std::string> words;
  for (int i = 2; i < argc; ++i) {
    std::ifstream list(argv[i]);
    if (!list) {
      std::cerr << "lumiro_make_lexicon: cannot read " << argv[i] << "\n";
      return 1;
    }
    for (std::string line; std::getline(list, line);) {
      if (!Entry(line)) continue;
      for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      words.push_back(line);
    }
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::vector<std::string> endings = words;
  for (std::string& w : endings) std::reverse(w.begin(), w.end());
  std::sort(endings.begin(), endings.end());
  const std::filesystem::path dir = argv[1];
  return Write(dir / "lexicon_words.inc", Literals(words)) &&
                 Write(dir / "lexicon_word_starts.inc", Starts(words)) &&
                 Write(dir / "lexicon_endings.inc", Literals(endings)) &&
                 Write(dir / "lexicon_ending_starts.inc", Starts(endings))
             ? 0
             : 1;
}
