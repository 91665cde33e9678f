// cmd_eval.cc - `lumiro-dev eval`: recognises pages that have their truth
// beside them and reports glyph, character and word error rates, Lumiro's
// and, with --compare, those of peer engines on the same grey pages.
//
// Lumiro reads each page as `lumiro recognize` does (the same decoding,
// the same reading); with --pad the decoded grey page is first framed with
// white, as the peers get it.  Rates are summed per page group and over all
// pages before dividing (error_rates.h).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/page_format.h"
#include "io/input_pages.h"
#include "cli/reading_options.h"
#include "engine/recognizer.h"
#include "engine/core/shipped_networks.h"
#include "io/decode.h"
#include "io/grey_page.h"
#include "platform/platform.h"
#include "tools/dev/dev_commands.h"
#include "tools/dev/peer_engine.h"
#include "tools/training/error_rates.h"
#include "tools/training/page_renderer.h"

namespace lumiro::cli {
namespace {

namespace fs = std::filesystem;

// Turns the command line into an EvalSettings, reads one file after another and keeps a PageScore
// for each that could be scored, then prints sums and rankings over them. CPageScorer gives the
// texts: Lumiro's first, then the peers', which reuse the grey pages Lumiro was given when --pad
// framed them. Those pages stay in the scorer, so it must be told to forget them before the next
// file. Lists of errors and seconds share one order, index 0 for Lumiro and k + 1 for peer k.
// Failures are counted while the run goes on, and decide the exit status.
constexpr const char* kDescription =
    "Recognises every PAGE exactly as `lumiro recognize --reading R` does (any\n"
    "image format it reads; the pages of a multi-page file are one text) and\n"
    "compares the text with the truth beside it, PAGE without its extension\n"
    "plus --truth-suffix (page.png -> page.txt; when that is missing, the name\n"
    "up to its first dot: line.bin.png -> line.gt.txt with --truth-suffix\n"
    ".gt.txt):\n"
    "  glyph error      edit distance with all white space removed from both\n"
    "                   texts, over the truth's length without white space\n"
    "  character error  edit distance after runs of spaces became one, line\n"
    "                   ends were trimmed and blank lines dropped\n"
    "  word error       edit distance over words\n"
    "Both texts are first normalised alike, for every engine: curly quotes\n"
    "and `` '' to straight ones, figure, en and em dashes and the minus sign to\n"
    "'-', the ligatures ff fi fl ffi ffl to their letters, the no-break space\n"
    "to a space.  Lengths count Unicode characters.\n"
    "Where PAGE.rules.txt exists (`lumiro-dev render` writes it) the glyph error\n"
    "of that text, what the fixed rules alone make of the page, is shown as\n"
    "well.  Pages named GROUP-NAME are also summed per GROUP (`lumiro-dev\n"
    "render` names its pages FONT-SIZE-VARIANT-TEXT).\n"
    "\n"
    "--pad N frames every decoded page with N white pixels before it is read\n"
    "(tight crops of single lines want about 30).  --compare runs other\n"
    "engines on the same grey pages (padded alike, written as PGM files):\n"
    "  ocrad      ocrad -F utf8 PAGE.pgm\n"
    "  tesseract  tesseract PAGE.pgm - --psm P --dpi 300, OMP_THREAD_LIMIT=1\n"
    "and lists each one's rates beside Lumiro's, per page (glyph error), per\n"
    "group and over all pages, with the seconds each engine took (Lumiro:\n"
    "decoding and reading; a peer: its whole process).  A peer that fails on a\n"
    "page is named on standard error and its text counts as empty.\n"
    "\n"
    "lumiro-dev eval --compare-texts TRUTH TEXT... compares text files that\n"
    "any engine made with the truth instead, with the same three rates.\n"
    "\n"
    "Examples:\n"
    "  lumiro-dev eval pages/*.bmp\n"
    "  lumiro-dev eval --compare ocrad,tesseract pages/*.bmp\n"
    "  lumiro-dev eval --reading exact pages/*.bmp\n"
    "  lumiro-dev eval --pad 30 --truth-suffix .gt.txt --peer-psm 7 --compare tesseract\n"
    "      lines/*.bin.png\n"
    "  lumiro-dev eval --compare-texts page.txt tesseract.txt lumiro.txt\n"
    "\n"
    "Exit status: 0 every page read and scored; 1 a page without truth, not\n"
    "recognised, or a peer failed on; 2 usage error or a peer engine that is\n"
    "not installed.\n";

constexpr int kMaxPad = 4096;

// Takes the bytes as they are, line ends included. An empty file gives an empty text and true; a
// file that cannot be opened gives false and leaves text alone.
bool ReadAll(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// The values set here are what an option not given leaves in place. With compareTexts set, pages
// holds the truth file and then the texts; an empty weights means the shipped ones for the chosen
// reading.
struct EvalSettings {
  std::string weights, reading = ReadingName(kDefaultReading), truthSuffix = ".txt";
  int worst = 5, confusions = 20, pad = 0, peerPsm = 3;
  std::vector<std::string> pages, peers;
  bool compareTexts = false;
};

// One page's scores: Lumiro's first, then each peer's in --compare order.
struct PageScore {
  std::string name;
  std::vector<training::TextErrors> errors;
  training::ErrorCount rules;  // glyph errors of the rules-only text
  bool haveRules = false;
};

// Seven characters wide up to 999.99%, to fit the %7s headings and the dash printed for a missing
// rate. A rate can pass 100%, since a text may hold more wrong characters than the truth has in
// all.
std::string Percent(const training::ErrorCount& e) {
  char b[32];
  std::snprintf(b, sizeof b, "%6.2f%%", 100.0 * e.Rate());
  return b;
}

void PrintHeader(const char* first, const std::vector<PeerEngine>& peers) {
  std::printf("%-36s %8s  %7s  %7s  %7s  %7s", first, "glyphs", "glyph", "char", "word", "rules");
  // Eleven characters a peer, the same as the four blanks and the seven-character rate in
  // PrintRow; change both together.
  for (const PeerEngine p : peers) std::printf("  %9s", PeerName(p));
  std::printf("\n");
}

// A page's row: Lumiro's rates, then each peer's glyph error.
void PrintRow(const std::string& name, const std::vector<training::TextErrors>& e,
              const training::ErrorCount* rules) {
  std::printf("%-36s %8zu  %s  %s  %s  %s", name.c_str(), e[0].glyphs.length,
              Percent(e[0].glyphs).c_str(), Percent(e[0].characters).c_str(),
              Percent(e[0].words).c_str(), rules != nullptr ? Percent(*rules).c_str() : "      -");
  for (size_t k = 1; k < e.size(); ++k) std::printf("    %s", Percent(e[k].glyphs).c_str());
  std::printf("\n");
}

// A group's rows with peers: one an engine, all three rates each.
void PrintEngineRows(const std::string& name, const std::vector<training::TextErrors>& e,
                     const training::ErrorCount* rules, const std::vector<PeerEngine>& peers,
                     const std::vector<double>* seconds) {
  // Entry k belongs to peers[k - 1], so e has one entry more than peers, and seconds, when given,
  // is as long as e. The name stands in the first row, and the rules rate too, as it belongs to
  // the page and not to a peer.
  for (size_t k = 0; k < e.size(); ++k) {
    std::printf("%-36s %-10s %8zu  %s  %s  %s  %s", k == 0 ? name.c_str() : "",
                k == 0 ? "lumiro" : PeerName(peers[k - 1]), e[k].glyphs.length,
                Percent(e[k].glyphs).c_str(), Percent(e[k].characters).c_str(),
                Percent(e[k].words).c_str(),
                k == 0 && rules != nullptr ? Percent(*rules).c_str() : "      -");
    if (seconds != nullptr) std::printf("  %8.2f s", (*seconds)[k]);
    std::printf("\n");
  }
}

// `lumiro-dev eval --compare-texts TRUTH TEXT...`: the error rates of texts
// that some engine made, each against the truth.
int CompareTextFiles(const std::vector<std::string>& files) {
  if (files.size() < 2) {
    std::fprintf(stderr,
                 "lumiro-dev eval: --compare-texts needs a truth file and at least one text\n");
    return kExitUsage;
  }
  std::string truth;
  // Without the truth nothing can be compared, so this ends the run, while an unreadable text
  // further down is named and the others are still compared.
  if (!ReadAll(files[0], truth)) {
    std::fprintf(stderr, "lumiro-dev eval: %s: cannot be read\n", files[0].c_str());
    return kExitUsage;
  }
  int status = kExitOk;
  std::printf("%-36s %8s  %7s  %7s  %7s\n", "text", "glyphs", "glyph", "char", "word");
  for (size_t i = 1; i < files.size(); ++i) {
    std::string text;
    if (!ReadAll(files[i], text)) {
      std::fprintf(stderr, "lumiro-dev eval: %s: cannot be read\n", files[i].c_str());
      status = kExitUsage;
      continue;
    }
    const training::TextErrors e = training::CompareTexts(truth, text);
    std::printf("%-36s %8zu  %s  %s  %s\n", fs::path(files[i]).filename().string().c_str(),
                e.glyphs.length, Percent(e.glyphs).c_str(), Percent(e.characters).c_str(),
                Percent(e.words).c_str());
  }
  return status;
}

// The truth of `page`: PAGE without its extension plus the suffix, else
// the name up to its first dot plus the suffix.  Empty when neither exists.
fs::path TruthPath(const fs::path& page, const std::string& suffix) {
  // line.bin.png with .gt.txt is tried as line.bin.gt.txt and then as line.gt.txt. The suffix is
  // appended with +=, so one that does not start with a dot works too: page.png and -truth.txt
  // give page-truth.txt.
  fs::path path = page;
  path.replace_extension();
  path += suffix;
  if (fs::exists(path)) return path;
  const std::string file = page.filename().string();
  const size_t dot = file.find('.');
  // A name without a dot has no shorter form to try, and one that starts with a dot would leave
  // nothing but the suffix.
  if (dot == std::string::npos || dot == 0) return {};
  fs::path first = page.parent_path() / file.substr(0, dot);
  first += suffix;
  return fs::exists(first) ? first : fs::path();
}

// `page` framed with `pad` white pixels on every side.
GreyPage Framed(const GreyPage& page, int pad) {
  if (pad == 0) return page;
  GreyPage out;
  // Just the name is carried over. A count of the levels made for the bare page would be wrong
  // here, because the frame adds white pixels.
  out.name = page.name;
  out.width = page.width + 2 * pad;
  out.height = page.height + 2 * pad;
  // Starting all white leaves just the page itself to copy. A 100 x 40 page with pad 30 becomes
  // 160 x 100, or 16000 bytes; the factors are widened first so that the product is not formed in
  // int.
  out.grey.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 255);
  for (int y = 0; y < page.height; ++y) {
    // Row y goes to row y + pad, starting at column pad: in that example the first pixel lands at
    // 30 * 160 + 30 = 4830.
    std::copy_n(page.grey.begin() + static_cast<std::ptrdiff_t>(y) * page.width, page.width,
                out.grey.begin() + (static_cast<std::ptrdiff_t>(y) + pad) * out.width + pad);
  }
  return out;
}

// Reads the pages of one file and scores every engine on them.
class CPageScorer {
 public:
  // Keeps references to the settings, the peers and the recogniser, so all three must outlive the
  // scorer; the directory for the PGM files must exist before ReadPeers writes to it.
  CPageScorer(const EvalSettings& s, const std::vector<PeerEngine>& peers,
              const CRecognizer& recognizer, fs::path work)
      : m_s(s), m_peers(peers), m_recognizer(recognizer), m_work(std::move(work)) {
    m_options.reading = *ReadingNamed(s.reading);
    m_seconds.assign(1 + peers.size(), 0.0);
  }

  // Lumiro's text of every page of `path`; false with `problem` set when
  // the file cannot be decoded or a page is not recognised.
  bool ReadLumiro(const std::string& path, std::string& text, std::string& problem) {
    // The clock covers decoding and reading. The time is added at the end, so a file that fails
    // here costs Lumiro no seconds.
    const Clock::time_point started = Clock::now();
    std::vector<InputPage> pages;
    // Without a frame the file goes through ReadInputPages and m_grey stays empty; ReadPeers then
    // decodes the file itself. With one, DecodeGrey leaves the framed pages in m_grey for both.
    if (m_s.pad == 0) {
      InputSettings settings;
      settings.binarise = !BinarisesItsPages(m_options.reading);  // as `lumiro recognize`
      InputPages input = ReadInputPages(path, path, nullptr, settings);
      if (input.failure != InputPages::Failure::kNone) {
        problem = input.message;
        return false;
      }
      pages = std::move(input.pages);
    } else {
      if (!DecodeGrey(path, problem)) return false;
      for (size_t n = 0; n < m_grey.size(); ++n) {
        InputPage page;
        page.name = m_grey[n].name;
        page.number = static_cast<int>(n + 1);
        page.count = static_cast<int>(m_grey.size());
        page.width = m_grey[n].width;
        page.height = m_grey[n].height;
        // Prepared from a copy, because ReadPeers later writes out the pages in m_grey as they
        // were decoded and framed.
        page.image = PrepareGreyPage(GreyPage(m_grey[n]));
        page.threshold = page.image.threshold;
        if (m_options.reading == Reading::kExact) BinarisePage(page.image);
        pages.push_back(std::move(page));
      }
    }
    text.clear();
    for (const InputPage& page : pages) {
      const PageResult result =
          m_recognizer.Read(page.View(), page.threshold, nullptr, m_options);
      // One page not recognised gives up the whole file: the truth covers all its pages, so a text
      // with a gap would be scored as errors of reading.
      if (!result.Ok()) {
        problem = page.name + ": not recognised: " + DescribeFailure(result);
        return false;
      }
      text += FormatPage(OutputFormat::kText, page, result, page.number);
    }
    m_seconds[0] += Seconds(started);
    return true;
  }

  // Each peer's text of the pages of `path` (empty when it failed).
  std::vector<std::string> ReadPeers(const std::string& path) {
    // One text for each peer in the order of m_peers, on every way out, so that the scores stay in
    // step with the peers.
    std::vector<std::string> texts(m_peers.size());
    if (m_peers.empty()) return texts;
    std::string problem;
    // Pages left by ReadLumiro are used again, so the peers see the same frame. If the decoding
    // fails here, all peers get empty texts but a single failure is counted.
    if (m_grey.empty() && !DecodeGrey(path, problem)) {
      std::fprintf(stderr, "lumiro-dev eval: %s\n", problem.c_str());
      ++m_peerFailures;
      return texts;
    }
    const PeerSettings settings{m_s.peerPsm, 300};
    for (size_t n = 0; n < m_grey.size(); ++n) {
      // The names start again at page-1.pgm with every file, so earlier pages are overwritten
      // instead of piling up in the directory.
      const std::string pgm = (m_work / ("page-" + std::to_string(n + 1) + ".pgm")).string();
      if (!WritePgm(m_grey[n], pgm, problem)) {
        std::fprintf(stderr, "lumiro-dev eval: %s\n", problem.c_str());
        ++m_peerFailures;
        continue;
      }
      for (size_t k = 0; k < m_peers.size(); ++k) {
        // Timed around the peer's run alone, without decoding or writing the PGM file; a run that
        // fails still adds its time.
        const Clock::time_point started = Clock::now();
        std::string text;
        if (RunPeer(m_peers[k], pgm, settings, text, problem)) {
          texts[k] += text;
        } else {
          std::fprintf(stderr, "lumiro-dev eval: %s: %s\n", m_grey[n].name.c_str(),
                       problem.c_str());
          ++m_peerFailures;
        }
        m_seconds[k + 1] += Seconds(started);
      }
    }
    return texts;
  }

  // Forgets the grey pages of the last file.
  void Next() { m_grey.clear(); }
  const std::vector<double>& SecondsByEngine() const { return m_seconds; }
  // Pages a peer could not be run on, or failed on.
  int PeerFailures() const { return m_peerFailures; }

 private:
  using Clock = std::chrono::steady_clock;
  static double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  }

  // The grey pages of `path`, framed with --pad.
  bool DecodeGrey(const std::string& path, std::string& problem) {
    DecodeResult decoded = DecodeFile(path);
    if (decoded.status != DecodeStatus::kOk) {
      problem = decoded.error;
      return false;
    }
    // Adds to m_grey instead of replacing it, which is why Next has to be called between files;
    // otherwise the pages of the last file would be read again with this one.
    for (GreyPage& page : decoded.pages) m_grey.push_back(Framed(page, m_s.pad));
    return true;
  }

  const EvalSettings& m_s;
  const std::vector<PeerEngine>& m_peers;
  const CRecognizer& m_recognizer;
  fs::path m_work;
  ReadOptions m_options;
  std::vector<GreyPage> m_grey;
  std::vector<double> m_seconds;
  int m_peerFailures = 0;
};

// Returns an exit status, not the loader's code: kExitUsage when no weights were given and no
// default is found, kExitFailed when the file cannot be loaded.
int LoadWeights(CRecognizer& recognizer, std::string weights, Reading reading) {
  if (weights.empty()) weights = DefaultWeightsPath(reading);
  if (weights.empty()) {
    std::fprintf(stderr, "lumiro-dev eval: cannot find the shipped weights; give -w WEIGHTS\n");
    return kExitUsage;
  }
  std::string error;
  WeightsFault fault = WeightsFault::kNone;
  if (recognizer.LoadWeightsFor(reading, weights, &error, &fault) != 0) {
    std::fprintf(stderr, "lumiro-dev eval: %s: %s\n", weights.c_str(), error.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

void PrintSummary(const EvalSettings& s, const std::vector<PageScore>& scores,
                  const std::vector<PeerEngine>& peers, const std::vector<double>& seconds,
                  const std::map<std::pair<char32_t, char32_t>, int>& edits) {
  const size_t engines = 1 + peers.size();
  // Sums per group (the name up to its last '-') and over everything.
  struct Sum {
    std::vector<training::TextErrors> errors;
    training::ErrorCount rules;
    // Stays true while every page added had a rules text. Otherwise the rules sum would cover part
    // of the pages beside rates for all of them, so a dash is printed.
    bool allRules = true;
    int pages = 0;
    std::string firstName;
  };
  std::map<std::string, Sum> groups;
  Sum total;
  total.errors.resize(engines);
  for (const PageScore& r : scores) {
    // Sans-12-clean-a belongs to the group Sans-12-clean; a name without a dash is its own group.
    const size_t cut = r.name.rfind('-');
    const std::string key = cut == std::string::npos ? r.name : r.name.substr(0, cut);
    // The same page is added to its group and to the total. Counts are added, not rates: 5 errors
    // in 10 glyphs and none in 90 give 5%, where the mean of the two rates would be 25%.
    for (Sum* sum : {&groups[key], &total}) {
      sum->errors.resize(engines);
      for (size_t k = 0; k < engines; ++k) sum->errors[k] += r.errors[k];
      sum->rules += r.rules;
      sum->allRules = sum->allRules && r.haveRules;
      if (sum->pages++ == 0) sum->firstName = r.name;
    }
  }
  // Groups are listed unless every one is a single page under its own name.
  const bool grouped = std::any_of(groups.begin(), groups.end(), [](const auto& g) {
    // A single page Sans-12 is in group Sans, so the names differ and the groups are shown; a
    // single page called scan is group scan and would just repeat its row.
    return g.second.pages > 1 || g.second.firstName != g.first;
  });
  if (peers.empty()) {
    if (grouped) {
      std::printf("\n");
      PrintHeader("group", peers);
      for (const auto& [key, g] : groups) PrintRow(key, g.errors, g.allRules ? &g.rules : nullptr);
    }
    std::printf("\n");
    PrintRow("all pages", total.errors, total.allRules ? &total.rules : nullptr);
  } else {
    const auto header = [](const char* first, bool time) {
      std::printf("\n%-36s %-10s %8s  %7s  %7s  %7s  %7s%s\n", first, "engine", "glyphs", "glyph",
                  "char", "word", "rules", time ? "      time" : "");
    };
    if (grouped) {
      header("group", false);
      for (const auto& [key, g] : groups)
        PrintEngineRows(key, g.errors, g.allRules ? &g.rules : nullptr, peers, nullptr);
    }
    header("pooled", true);
    PrintEngineRows("all pages", total.errors, total.allRules ? &total.rules : nullptr, peers,
                    &seconds);
  }

  std::vector<const PageScore*> order;
  for (const PageScore& r : scores) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(), [](const PageScore* a, const PageScore* b) {
    return a->errors[0].glyphs.Rate() > b->errors[0].glyphs.Rate();
  });
  std::printf("\nworst pages (glyph error):\n");
  for (size_t k = 0; k < order.size() && static_cast<int>(k) < s.worst; ++k) {
    std::printf("  %-36s %s\n", order[k]->name.c_str(),
                Percent(order[k]->errors[0].glyphs).c_str());
  }
  std::vector<std::pair<int, std::pair<char32_t, char32_t>>> sorted;
  // The count goes first to sort by it; equal counts keep the map's order, by the truth's code
  // point and then the one read.
  for (const auto& [e, n] : edits) sorted.emplace_back(n, e);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::printf("\nmost frequent glyph errors (truth -> read; _ = nothing):\n");
  for (size_t k = 0; k < sorted.size() && static_cast<int>(k) < s.confusions; ++k) {
    const auto [t, r] = sorted[k].second;
    // Code 0 stands for no glyph: a t of 0 marks one Lumiro put in, an r of 0 one it left out.
    const auto shown = [](char32_t c) {
      return c != 0 ? training::EncodeUtf8(std::u32string_view(&c, 1)) : std::string("_");
    };
    std::printf("  %s -> %s: %d\n", shown(t).c_str(), shown(r).c_str(), sorted[k].first);
  }
}

int Eval(const EvalSettings& s) {
  if (s.compareTexts) return CompareTextFiles(s.pages);
  std::vector<PeerEngine> peers;
  for (const std::string& name : s.peers) {
    const PeerEngine peer = *PeerByName(name);  // checked by the option
    if (std::find(peers.begin(), peers.end(), peer) != peers.end()) continue;
    // Checked before the weights are loaded and any page is read, so a missing peer ends the run
    // early.
    if (!PeerInstalled(peer)) {
      std::fprintf(stderr,
                   "lumiro-dev eval: --compare %s: %s is not installed (Debian: apt-get install "
                   "%s)\n",
                   name.c_str(), PeerName(peer), PeerPackages(peer));
      return kExitUsage;
    }
    peers.push_back(peer);
  }
  CRecognizer recognizer;
  if (const int status = LoadWeights(recognizer, s.weights, *ReadingNamed(s.reading));
      status != kExitOk)
    return status;

  std::error_code ec;
  // The process number keeps the PGM files of evaluations running at the same time apart.
  const fs::path work = fs::temp_directory_path(ec) / ("lumiro-eval-" + std::to_string(getpid()));
  fs::create_directories(work, ec);
  if (ec) {
    std::fprintf(stderr, "lumiro-dev eval: %s: %s\n", work.string().c_str(), ec.message().c_str());
    return kExitFailed;
  }
  SetDiagnosticStream(nullptr);
  CPageScorer scorer(s, peers, recognizer, work);
  std::vector<PageScore> scores;
  std::map<std::pair<char32_t, char32_t>, int> edits;
  int failures = 0;
  PrintHeader("page", peers);
  for (const std::string& page : s.pages) {
    scorer.Next();
    const fs::path truthPath = TruthPath(page, s.truthSuffix);
    std::string truth;
    if (truthPath.empty() || !ReadAll(truthPath, truth)) {
      fs::path expected = page;
      expected.replace_extension();
      expected += s.truthSuffix;
      std::fprintf(stderr, "lumiro-dev eval: %s: no truth file %s\n", page.c_str(),
                   expected.string().c_str());
      ++failures;
      continue;
    }
    std::string recognised, problem;
    if (!scorer.ReadLumiro(page, recognised, problem)) {
      std::fprintf(stderr, "lumiro-dev eval: %s\n", problem.c_str());
      // The file is left out of every sum, unlike one where a peer fails, which is scored with
      // whatever text that peer gave.
      ++failures;
      continue;
    }
    PageScore r;
    r.name = fs::path(page).stem().string();
    r.errors.push_back(training::CompareTexts(truth, recognised));
    for (const std::string& text : scorer.ReadPeers(page))
      r.errors.push_back(training::CompareTexts(truth, text));
    fs::path rulesPath = page;
    rulesPath.replace_extension(".rules.txt");
    std::string rules;
    if (ReadAll(rulesPath, rules)) {
      r.haveRules = true;
      r.rules = training::CompareTexts(truth, rules).glyphs;
    }
    for (const training::GlyphEdit& e : training::GlyphEdits(truth, recognised)) {
      ++edits[{e.truth, e.recognised}];
    }
    PrintRow(r.name, r.errors, r.haveRules ? &r.rules : nullptr);
    // Shows the row at once even when the output goes to a file or pipe, as a page can take long.
    std::fflush(stdout);
    scores.push_back(std::move(r));
  }
  // Done before the early return below, so that the directory is also removed when no page was
  // scored.
  fs::remove_all(work, ec);
  if (scores.empty()) return kExitFailed;
  PrintSummary(s, scores, peers, scorer.SecondsByEngine(), edits);
  return failures == 0 && scorer.PeerFailures() == 0 ? kExitOk : kExitFailed;
}

}  // namespace

CommandRun AddEvalCommand(CLI::App& lumiro) {
  // The options write into these settings when the command line is parsed, after this function has
  // returned. The shared pointer in the returned closure keeps them alive until Eval has run.
  auto s = std::make_shared<EvalSettings>();
  CLI::App* c = lumiro.add_subcommand(
      "eval", "recognise pages and report glyph, character and word error rates");
  c->footer(kDescription);
  c->add_option("PAGE", s->pages,
                "pages with their truth (or, with --compare-texts, TRUTH TEXT...)")
      ->required();
  AddWeightsOption(*c, s->weights);
  AddReadingOption(*c, s->reading,
                   "how Lumiro reads, as for `lumiro recognize`: adaptive (the default), exact or "
                   "lines");
  c->add_option("--truth-suffix", s->truthSuffix, "the truth of PAGE.EXT is PAGE + S")
      ->type_name("S")
      ->capture_default_str();
  c->add_option("--pad", s->pad, "frame every page with N white pixels before it is read")
      ->check(CLI::Range(0, kMaxPad))
      ->type_name("N")
      ->capture_default_str();
  // allow_extra_args(false) lets each --compare take a single word, so the page after it is not
  // read as a peer; several peers go in that word with commas. IsMember limits the names to those
  // Eval may look up.
  c->add_option("--compare", s->peers, "also run these engines on the same pages: ocrad, tesseract")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->check(CLI::IsMember({"ocrad", "tesseract"}))
      ->type_name("LIST");
  c->add_option("--peer-psm", s->peerPsm, "tesseract's page segmentation mode (7: one line)")
      ->check(CLI::Range(0, 13))
      ->type_name("P")
      ->capture_default_str();
  c->add_option("--worst", s->worst, "list the N worst pages")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  c->add_option("--confusions", s->confusions, "list the N most frequent glyph errors")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  c->add_flag("--compare-texts", s->compareTexts,
              "compare text files (TRUTH TEXT...) with a truth file instead of reading pages");
  return [s] { return Eval(*s); };
}

}  // namespace lumiro::cli
