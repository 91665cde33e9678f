// training_corpus.cc - prose re-filled into lines and generated drill lines.
#include "tools/training/training_corpus.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/training/page_renderer.h"

namespace lumiro::training {

bool ReadTextDirectory(const std::string& directory, std::vector<std::string>& texts,
                       std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  if (ec) {
    error = directory + ": " + ec.message();
    return false;
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    error = directory + ": no .txt files";
    return false;
  }
  texts.clear();
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::ostringstream s;
    if (!in || !(s << in.rdbuf())) {
      error = f.string() + ": cannot be read";
      return false;
    }
    texts.push_back(s.str());
  }
  return true;
}

std::vector<std::string> FillLines(const std::vector<std::string>& texts, int lineLength) {
  std::vector<std::string> lines;
  for (const std::string& text : texts) {
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
      if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > lineLength) {
        lines.push_back(line);
        line.clear();
      }
      line += line.empty() ? word : " " + word;
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

namespace {

std::vector<std::string> Vocabulary(const std::vector<std::string>& texts) {
  std::set<std::string> words;
  for (const std::string& text : texts) {
    std::string w;
    for (const char c : text + " ") {
      if (std::isalpha(static_cast<unsigned char>(c))) {
        w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      } else {
        if (w.size() >= 2) words.insert(w);
        w.clear();
      }
    }
  }
  return {words.begin(), words.end()};
}

std::string Digits(CSplitMix& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng.Below(10));
  return s;
}

std::string NumberToken(CSplitMix& rng) {
  switch (rng.Below(9)) {
    case 0:
      return std::to_string(1700 + rng.Below(330));  // a year
    case 1:
      return Digits(rng, 1 + rng.Below(3));  // a count
    case 2:
      return std::to_string(1 + rng.Below(99)) + "," + Digits(rng, 3);  // thousands
    case 3:
      return std::to_string(rng.Below(24)) + "." + Digits(rng, 2);  // a time
    case 4:
      return Digits(rng, 1) + "." + Digits(rng, 1 + rng.Below(3));  // a decimal
    case 5:
      return std::to_string(1 + rng.Below(31)) + "." + std::to_string(1 + rng.Below(12)) + "." +
             std::to_string(1900 + rng.Below(130));  // a date
    case 6: {                                        // a code such as B3127
      std::string code(1, static_cast<char>('A' + rng.Below(26)));
      code.append(Digits(rng, 2 + rng.Below(3)));
      return code;
    }
    case 7:
      return Digits(rng, 3) + "-" + Digits(rng, 4);  // a telephone number
    default: {                                       // leading zeros
      std::string n = "0";
      n += Digits(rng, 2 + rng.Below(4));
      return n;
    }
  }
}

std::string Capitalised(std::string w) {
  w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
  return w;
}

std::string Upper(std::string w) {
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return w;
}

// Appends words until the line is about `length` characters long.
template <typename Next>
std::string MakeLine(int length, Next next) {
  std::string line;
  while (static_cast<int>(line.size()) < length - 8) {
    const std::string w = next();
    if (!line.empty()) line += ' ';
    line += w;
  }
  return line;
}

}  // namespace

std::vector<std::string> BuildCorpus(const std::vector<std::string>& texts,
                                     const CorpusOptions& options) {
  std::vector<std::string> lines;
  const std::vector<std::string> prose = FillLines(texts, options.lineLength);
  for (int r = 0; r < options.proseRepeats; ++r)
    lines.insert(lines.end(), prose.begin(), prose.end());
  const std::vector<std::string> vocab = Vocabulary(texts);
  if (vocab.empty()) return lines;
  CSplitMix rng(options.seed);
  const auto word = [&]() {
    return vocab[static_cast<size_t>(rng.Below(static_cast<int>(vocab.size())))];
  };
  const auto punct = [&](std::string w) {
    const int p = rng.Below(10);
    if (p == 0) return w + ".";
    if (p == 1) return w + ",";
    return w;
  };
  const int len = options.lineLength;
  for (int i = 0; i < options.titleLines; ++i) {
    lines.push_back(
        MakeLine(len, [&]() { return punct(rng.Below(3) == 0 ? word() : Capitalised(word())); }));
  }
  for (int i = 0; i < options.capitalLines; ++i) {
    lines.push_back(MakeLine(len, [&]() { return punct(Upper(word())); }));
  }
  for (int i = 0; i < options.numberLines; ++i) {
    lines.push_back(
        MakeLine(len, [&]() { return rng.Below(3) == 0 ? word() : punct(NumberToken(rng)); }));
  }
  static const char* const kSymbols[] = {"?", ":",  ";", "@", "<", ">", "[",
                                         "]", "\\", "^", "`", "=", "_"};
  for (int i = 0; i < options.symbolLines; ++i) {
    lines.push_back(MakeLine(len, [&]() {
      const int k = rng.Below(6);
      if (k == 0) return Capitalised(word()) + "?";
      if (k == 1) return word() + kSymbols[rng.Below(13)];
      if (k == 2) {
        std::string t = kSymbols[3 + rng.Below(8)];
        t += word();
        return t;
      }
      if (k == 3) return word() + "@" + word();
      if (k == 4) {
        std::string t = "[";
        t += NumberToken(rng);
        t += ']';
        return t;
      }
      return word();
    }));
  }
  // Letters that English words seldom give: short letter groups with every
  // letter equally likely, in lower case and in capitals.
  for (int i = 0; i < options.rareLines; ++i) {
    lines.push_back(MakeLine(len, [&]() {
      std::string w;
      const int n = 2 + rng.Below(5);
      const bool upper = rng.Below(2) == 0;
      for (int c = 0; c < n; ++c) w += static_cast<char>((upper ? 'A' : 'a') + rng.Below(26));
      return w;
    }));
  }
  return lines;
}

}  // namespace lumiro::training
