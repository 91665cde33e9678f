// training_corpus.cc - prose re-filled into lines and generated drill lines.
#include "tools/training/training_corpus.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>

#include "tools/training/page_renderer.h"

namespace lumiro::training {

// Builds the lines of text for training pages: files are read as whole strings, FillLines re-wraps
// them, and Vocabulary reduces the same strings to the words that drills draw on. BuildCorpus puts
// the wrapped prose first and appends its drill groups. BuildAdaptiveCorpus starts from that
// result, curls quotes within the prose prefix and appends its own groups. Within each build one
// generator is passed by reference through every helper, so adding, removing or reordering a draw
// changes the lines generated after it.
bool ReadTextDirectory(const std::string& directory, std::vector<std::string>& texts,
                       std::string& error) {
  namespace fs = std::filesystem;
  // With an error code, a directory that cannot be opened yields an end iterator instead of an
  // exception. The loop then has nothing to visit and the check after it reports the failure.
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  if (ec) {
    error = directory + ": " + ec.message();
    return false;
  }
  // Directory iteration has no specified order; without the sort the prose order could differ
  // between machines.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    error = directory + ": no .txt files";
    return false;
  }
  // Cleared only once the listing has succeeded, so the earlier failures leave the caller's texts
  // as they were. A read failure further down leaves the texts read up to that point.
  texts.clear();
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::ostringstream s;
    // Inserting a stream buffer that gives no characters sets the fail bit, so an empty file also
    // ends in this error.
    if (!in || !(s << in.rdbuf())) {
      error = f.string() + ": cannot be read";
      return false;
    }
    texts.push_back(s.str());
  }
  return true;
}

// Lengths are counted in bytes, so an accented UTF-8 letter takes more than one place. Runs of
// whitespace collapse to one space, and each text ends its own last line, so two texts do not
// share a line.
std::vector<std::string> FillLines(const std::vector<std::string>& texts, int lineLength) {
  std::vector<std::string> lines;
  for (const std::string& text : texts) {
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
      // The 1 is the joining space: at length 10, "the quick" (9) plus "brown" would need 15, so
      // the line is closed first. The empty test lets an overlong word stand alone without pushing
      // an empty line before it.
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

// Collects the distinct lower-case letter runs of two or more letters, in sorted order, so
// repeating a word in the prose does not make it likelier in drills. "Don't" gives "don", and the
// single "t" is dropped.
std::vector<std::string> Vocabulary(const std::vector<std::string>& texts) {
  std::set<std::string> words;
  for (const std::string& text : texts) {
    std::string w;
    // The added space ends a word that runs up to the end of the text, which would otherwise not
    // be stored.
    for (const char c : text + " ") {
      // The cast is required: passing a negative char to the cctype functions is undefined, and
      // UTF-8 bytes are negative where char is signed.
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

// Leading zeros are kept, so three digits may come out as "007".
std::string Digits(CSplitMix& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng.Below(10));
  return s;
}

// Picks one of nine forms with equal weight; the default branch is the ninth.
std::string NumberToken(CSplitMix& rng) {
  switch (rng.Below(9)) {
    case 0:
      return std::to_string(1700 + rng.Below(330));  // a year
    case 1:
      return Digits(rng, 1 + rng.Below(3));  // a count
    case 2:
      // The group after the comma has exactly three digits, zeros included, as in "42,007".
      return std::to_string(1 + rng.Below(99)) + "," + Digits(rng, 3);  // thousands
    case 3:
      return std::to_string(rng.Below(24)) + "." + Digits(rng, 2);  // a time
    case 4:
      return Digits(rng, 1) + "." + Digits(rng, 1 + rng.Below(3));  // a decimal
    case 5:
      // Day and month are drawn independently, so a date such as 31.2.1987 can occur.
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
      // The fixed zero is followed by two to five digits, giving three to six characters in all.
      std::string n = "0";
      n += Digits(rng, 2 + rng.Below(4));
      return n;
    }
  }
}

// Needs a non-empty word. Vocabulary words satisfy this, having at least two letters.
std::string Capitalised(std::string w) {
  w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
  return w;
}

std::string Upper(std::string w) {
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return w;
}

// Appends words until the line is about `length` bytes long.
template <typename Next>
std::string MakeLine(int length, Next next) {
  std::string line;
  // Stops within 8 bytes of the target, since whole tokens are added: for 60, another token is
  // taken while the line is under 52, so a 15-byte token after 51 bytes gives 67. A length of 8 or
  // less gives an empty line.
  while (static_cast<int>(line.size()) < length - 8) {
    const std::string w = next();
    if (!line.empty()) line += ' ';
    line += w;
  }
  return line;
}

// The parts one after the other.  A braced list evaluates its parts in
// order, so parts that draw from a generator draw in the order written.
std::string Cat(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) s += p;
  return s;
}

// A word of `words` (separated by spaces) drawn evenly.
std::string Pick(CSplitMix& rng, std::string_view words) {
  // The views point into `words`; only the chosen one is copied out.
  std::vector<std::string_view> list;
  for (size_t at = 0; at < words.size();) {
    // The last word has no space after it, so find returns npos. Clamping to the size makes `at`
    // pass the end and stops the loop.
    const size_t end = std::min(words.find(' ', at), words.size());
    if (end > at) list.push_back(words.substr(at, end - at));
    at = end + 1;
  }
  // `words` must hold at least one word, or there is no valid index to draw.
  return std::string(list[static_cast<size_t>(rng.Below(static_cast<int>(list.size())))]);
}

// French, German and Spanish words and names, a list for each accented
// letter pages draw; each word holds its letter and no letter the pages
// leave out (no Å, Ü, ß, ï, î, û, á, í, ó, ú).
constexpr std::string_view kAccentWords[] = {
    // é
    "José café résumé été société André René cliché Sébastien Cécile Frédéric métro début "
    "entrée soirée Pérez Andrés Véronique purée fiancée médecin désolé Amélie Orléans Québec",
    // è
    "Hélène Genève crème mère père frère Thérèse très après problème Molière bibliothèque "
    "pièce Agnès collège siècle élève Hermès Ariège lumière première",
    // ê
    "crêpe fête forêt être tête fenêtre bête même rêve honnête gêne prêt arrêt pêche "
    "Crêtes conquête tempête enquête",
    // à
    "à voilà déjà là au-delà çà à-propos",
    // â
    "château gâteau pâte âge théâtre bâton grâce âme pâtisserie Châtelet tâche câble "
    "Châteauroux bâtiment",
    // ç
    "garçon Françoise François façade leçon reçu ça français Besançon Alençon soupçon maçon "
    "déçu commençait Valençay",
    // ô
    "côte hôtel rôle contrôle Rhône diplôme hôpital plutôt bientôt tôt pôle apôtre Côte-d'Or "
    "Pentecôte",
    // ü
    "Müller Zürich München über Düsseldorf Jürgen Brüder Glück Tür für grün Würzburg Lübeck "
    "Nürnberg Günther Küche müde früh pingüino vergüenza",
    // ö
    "Gödel Köln schön König Böhm Göttingen Möbius hören Löwe Schröder Föhn zwölf möglich "
    "Röntgen Dörfer Jörg",
    // ä
    "Mädchen Bär Käse März Gärtner Händel Jäger Schäfer Fähre spät Städte Länder Universität "
    "Qualität Bäcker Märchen",
    // ñ
    "señor Peña España niño mañana año Muñoz piñata jalapeño sueño Castañeda montaña pequeño "
    "señora doña cabaña otoño baño leña español Coruña",
    // É
    "Éric École Élodie Émile État Étienne Édouard Éditions Élysée Évian Épinal Étoile Égypte "
    "Élise Émilie Épernay",
};

// Compounds that keep their hyphen.
constexpr std::string_view kCompounds =
    "well-known long-term so-called twenty-one self-made up-to-date mother-in-law "
    "part-time x-ray e-mail full-scale state-of-the-art";

// Vocabulary splits at apostrophes, so words with one inside have to be listed here. They are
// written straight; CurlQuotes converts them with the rest of their line.
constexpr std::string_view kContractions =
    "don't it's can't won't isn't we're they've I'm you'll she'd wasn't O'Neill o'clock "
    "couldn't let's";

}  // namespace

std::string CurlQuotes(std::string_view text) {
  std::string out;
  // A curly quote takes three UTF-8 bytes in place of one, so the spare 8 bytes cover four quotes;
  // more merely cause a reallocation.
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '"' && c != '\'') {
      out += c;
      continue;
    }
    // The position test comes first because it guards the look at the previous byte. That byte is
    // read from the input, not from the converted output.
    const bool opens =
        i == 0 || std::string_view(" ([{").find(text[i - 1]) != std::string_view::npos;
    if (c == '"') {
      out += opens ? "\u201C" : "\u201D";
    } else {
      out += opens ? "\u2018" : "\u2019";
    }
  }
  return out;
}

// The prose must stay at the front: BuildAdaptiveCorpus finds it again by position alone.
std::vector<std::string> BuildCorpus(const std::vector<std::string>& texts,
                                     const CorpusOptions& options) {
  std::vector<std::string> lines;
  const std::vector<std::string> prose = FillLines(texts, options.lineLength);
  for (int r = 0; r < options.proseRepeats; ++r)
    lines.insert(lines.end(), prose.begin(), prose.end());
  const std::vector<std::string> vocab = Vocabulary(texts);
  // Drills need at least one word to draw from; without any, the prose lines are the whole result.
  if (vocab.empty()) return lines;
  // The drill groups share this generator in turn, so changing titleLines also changes the content
  // of the capital, number, symbol and rare lines.
  CSplitMix rng(options.seed);
  const auto word = [&]() {
    return vocab[static_cast<size_t>(rng.Below(static_cast<int>(vocab.size())))];
  };
  // One word in ten gets a period and one in ten a comma.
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
    // A third of the tokens are plain words, so numbers also appear next to letters.
    lines.push_back(
        MakeLine(len, [&]() { return rng.Below(3) == 0 ? word() : punct(NumberToken(rng)); }));
  }
  // The order matters: indices 3 to 10, "@" to "`", are the ones also set before a word. The
  // literals 13, 3 and 8 below must be kept in step with this table.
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
      // Case is drawn once per group, so a group of two to six letters does not mix capitals and
      // lower case.
      const bool upper = rng.Below(2) == 0;
      for (int c = 0; c < n; ++c) w += static_cast<char>((upper ? 'A' : 'a') + rng.Below(26));
      return w;
    }));
  }
  return lines;
}

std::vector<std::string> BuildAdaptiveCorpus(const std::vector<std::string>& texts,
                                             const CorpusOptions& options) {
  std::vector<std::string> lines = BuildCorpus(texts, options);
  const std::vector<std::string> vocab = Vocabulary(texts);
  if (vocab.empty()) return lines;
  // A separately mixed seed starts a second stream, so the drills taken over from BuildCorpus do
  // not depend on the draws made here.
  CSplitMix rng(MixSeed(options.seed, 0x61646170ULL));
  const auto coin = [&]() { return rng.Below(2) == 0; };
  // About half of the prose lines that hold quotes or apostrophes go curly.
  const size_t proseLines = FillLines(texts, options.lineLength).size() *
                            static_cast<size_t>(std::max(0, options.proseRepeats));
  // The count repeats the FillLines call made in BuildCorpus: 40 filled lines repeated twice mark
  // the first 80 entries. Negative repeats are clamped to 0 before the cast, which would otherwise
  // produce a huge count. Each repeat is decided separately, so one line may occur both straight
  // and curly.
  for (size_t i = 0; i < proseLines && i < lines.size(); ++i) {
    // The coin is drawn only for lines that hold a quote; swapping the two tests would shift the
    // later draws.
    if (lines[i].find_first_of("\"'") != std::string::npos && coin()) {
      lines[i] = CurlQuotes(lines[i]);
    }
  }
  const auto word = [&]() {
    return vocab[static_cast<size_t>(rng.Below(static_cast<int>(vocab.size())))];
  };
  // Gives 1 to `below` inclusive, so zero does not occur.
  const auto number = [&](int below) { return std::to_string(1 + rng.Below(below)); };
  const int len = options.lineLength;
  // Quotations, quoted words and apostrophes, straight or curly by the line.
  for (int i = 0; i < options.quoteLines; ++i) {
    // Tokens are built with straight quotes and the finished line is converted as a whole, so one
    // line does not mix the two styles.
    const std::string line = MakeLine(len, [&]() -> std::string {
      switch (rng.Below(5)) {
        case 0: {
          std::string t = Cat({"\"", Capitalised(word())});
          // Up to two more words follow the capitalised one, and the comma or period goes inside
          // the closing quote, as in "Harbour light,".
          for (int n = rng.Below(3); n > 0; --n) {
            t += ' ';
            t += word();
          }
          return t + (coin() ? ",\"" : ".\"");
        }
        case 1:
        case 2:
          return Cat({"'", word(), coin() ? "'" : ",'"});
        case 3:
          return coin() ? Pick(rng, kContractions) : word() + "'s";
        default:
          return word();
      }
    });
    lines.push_back(coin() ? CurlQuotes(line) : line);
  }
  // En dashes in ranges, em dashes around asides, hyphens in compounds.
  for (int i = 0; i < options.dashLines; ++i) {
    lines.push_back(MakeLine(len, [&]() -> std::string {
      switch (rng.Below(6)) {
        case 0: {
          const std::string pages = coin() ? "pages " : "pp. ";
          // Drawn into a variable because the end of the range is counted from it: 300 is followed
          // by 301 to 330, so a range always rises.
          const int from = 1 + rng.Below(300);
          return Cat(
              {pages, std::to_string(from), "\u2013", std::to_string(from + 1 + rng.Below(30))});
        }
        case 1: {
          const int from = 1800 + rng.Below(220);
          return std::to_string(from) + "\u2013" + std::to_string(from + 1 + rng.Below(12));
        }
        case 2:
          // The spaced form ends on its second dash, and the next token of the line supplies the
          // text after the aside.
          return coin() ? Cat({word(), " \u2014 ", word(), " ", word(), " \u2014"})
                        : Cat({word(), "\u2014", word(), "\u2014", word()});
        case 3:
          return coin() ? Pick(rng, kCompounds) : word() + "-" + word();
        default:
          return word();
      }
    }));
  }
  // Legal, technical and money signs and the ASCII symbols prose seldom
  // has; some lines are bullet items.
  for (int i = 0; i < options.technicalLines; ++i) {
    std::string line = MakeLine(len, [&]() -> std::string {
      // Drawn for every token, even where the chosen case ignores it, so it is part of the draw
      // sequence.
      const std::string w = word();
      // Cases 0 to 27 each have one chance in 32; the remaining four values give plain words, one
      // token in eight.
      switch (rng.Below(32)) {
        case 0:
          return Cat({"\u00A7 ", number(99), "(", std::string(1, 'a' + rng.Below(8)), ")"});
        case 1:
          return "\u00B6 " + number(40);
        case 2:
          return "\u00A9 " + std::to_string(1950 + rng.Below(80));
        case 3:
          return Capitalised(w) + "\u00AE";
        case 4:
          return Cat({number(40), coin() ? " \u00B0C" : "\u00B0F"});
        case 5:
          return number(359) + "\u00B0";
        case 6:
          // The cents come from Digits to keep a leading zero, as in $7.05.
          return Cat({"$", number(999), ".", Digits(rng, 2)});
        case 7:
          return number(100) + "%";
        case 8:
          return Capitalised(w) + " & " + Capitalised(word());
        case 9:
          return Cat({w, coin() ? "-" : ".", word(), "@", word(), coin() ? ".org" : ".com"});
        case 10:
          return "C:\\" + w + "\\" + word();
        case 11:
          return w + "/" + word();
        case 12:
          return "[" + number(60) + "]";
        case 13:
          return "{" + w + "}";
        case 14:
          return "<" + w + ">";
        case 15:
          return w + "^" + number(9);
        case 16:
          return "~" + number(500);
        case 17:
          return w + "_" + word();
        case 18:
          return "`" + w + "`";
        case 19:
          return "|" + w + "|";
        case 20:
          return "#" + number(99);
        case 21:
          return "*" + w + "*";
        case 22:
          return coin() ? "+/-" + number(9) : Cat({number(9), " + ", number(9)});
        case 23:
          return w + " = " + number(99);
        case 24:
          return Capitalised(w) + "!";
        case 25:
          return Capitalised(w) + "?";
        case 26:
          return w + ";";
        case 27:
          return "(" + w + ")";
        default:
          return w;
      }
    });
    // The bullet is added after the line has been filled, so it comes on top of the target length.
    lines.push_back(rng.Below(4) == 0 ? "\u2022 " + line : line);
  }
  // Words with accented letters among the prose's words, every letter
  // equally likely.
  for (int i = 0; i < options.accentLines; ++i) {
    lines.push_back(MakeLine(len, [&]() -> std::string {
      if (coin()) return word();
      // The letter is drawn before the word, so a short list counts as much as a long one: "à" has
      // seven words, and each comes up once in 84 accented draws (12 lists times 7).
      const int letter = rng.Below(static_cast<int>(std::size(kAccentWords)));
      return Pick(rng, kAccentWords[letter]);
    }));
  }
  return lines;
}

}  // namespace lumiro::training
