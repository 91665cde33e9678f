// line_samples.cc - rendered training lines and scanned lines, each cut by
// the engine's CutLineImage from a page the engine's layout analysed.
#include "tools/lines/line_samples.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "engine/lines/line_reading.h"
#include "tools/training/adaptive_samples.h"
#include "tools/training/page_renderer.h"
#include "tools/training/page_workers.h"
#include "tools/training/training_corpus.h"

namespace lumiro::lines {
namespace fs = std::filesystem;
using training::CSplitMix;
using training::MixSeed;

namespace {

// Collapses runs of spaces and trims the ends.
std::string SingleSpaced(const std::string& s) {
  std::string out;
  for (const char c : s) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (space) {
      // A space goes in only after a non-space, so leading blanks vanish and at most one trailing
      // space is left for the loop below: "  a \t b " becomes "a b".
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Splits at whitespace, so no word is empty; a blank line gives an empty list, which callers must
// check before drawing from it.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// A number, date, time, amount or reference as documents print them.
std::string NumberLike(CSplitMix& rng) {
  // n draws from 0 to below - 1 without padding; two draws from the same range but pads to two
  // digits, so 7 becomes "07".
  const auto n = [&](int below) { return std::to_string(rng.Below(below)); };
  const auto two = [&](int below) {
    const int v = rng.Below(below);
    return (v < 10 ? "0" : "") + std::to_string(v);
  };
  switch (rng.Below(12)) {
    case 0: return n(10000);
    // The group after the comma is drawn from 100 to 999, so it has three digits without padding,
    // as in "12,345".
    case 1: return n(1000) + "," + std::to_string(100 + rng.Below(900));
    case 2: return n(100) + "." + n(100);
    // Days stop at 28, so the day exists in whichever month is drawn.
    case 3: return std::to_string(1 + rng.Below(28)) + " " + kMonths[rng.Below(12)] + " " +
                   std::to_string(1800 + rng.Below(230));
    case 4: return std::string(kMonths[rng.Below(12)]) + " " + std::to_string(1 + rng.Below(28)) +
                   ", " + std::to_string(1800 + rng.Below(230));
    case 5: return std::to_string(1900 + rng.Below(130)) + "-" + two(12) + "-" + two(28);
    case 6: return std::to_string(1 + rng.Below(12)) + "/" + std::to_string(1 + rng.Below(28)) + "/" +
                   two(100);
    case 7: return std::to_string(1 + rng.Below(12)) + ":" + two(60) + (rng.Below(2) ? " a.m." : " p.m.");
    case 8: return "$" + n(1000) + "." + two(100);
    case 9: return n(100) + "%";
    // The first page is at most 300 and the second at least 300, so the range never runs
    // backwards.
    case 10: return "pp. " + std::to_string(1 + rng.Below(300)) + "\u2013" + std::to_string(300 + rng.Below(300));
    default: return "(" + std::to_string(1 + rng.Below(40)) + ")";
  }
}

// Lines of words of the list with numbers and punctuation among them.
std::vector<std::string> WordListLines(const std::vector<std::string>& words, int count,
                                       CSplitMix& rng) {
  // The full stop is listed twice, which gives it two chances in twelve. The draws below use the
  // literal counts 12 and 5, so a change to either list must change its count too.
  static const char* const kAfter[] = {",", ".", ";", ":", "!", "?", "'s", ")", "\"", "\u2019", "\u201D", "."};
  static const char* const kBefore[] = {"(", "\"", "\u201C", "\u2018", "["};
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line;
    // Two to twelve words.
    const int length = 2 + rng.Below(11);
    for (int w = 0; w < length; ++w) {
      std::string word;
      if (rng.Below(6) == 0) {
        word = NumberLike(rng);
      } else {
        // Needs a non-empty list of non-empty words: the index is drawn below words.size(), and
        // word[0] is read next. BuildLineTexts checks the list, and Words yields no empty word.
        word = words[static_cast<size_t>(rng.Below(static_cast<int>(words.size())))];
        // Of twenty values, 0 to 4 capitalise the first letter (a quarter of the words), 5
        // capitalises the whole word, and the rest leave it as listed.
        const int kase = rng.Below(20);
        if (kase < 5) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        else if (kase == 5)
          for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      // Opening marks, closing marks and dashes are drawn independently, so a bracket or quote is
      // often unpaired. The dash comes last and brings its own space, so it stands as a separate
      // token once the line is split into words again.
      if (rng.Below(12) == 0) word = kBefore[rng.Below(5)] + word;
      if (rng.Below(5) == 0) word += kAfter[rng.Below(12)];
      if (rng.Below(40) == 0) word += rng.Below(2) ? " \u2014" : " -";
      line += (line.empty() ? "" : " ") + word;
    }
    lines.push_back(line);
  }
  return lines;
}

// Leaves `text` untouched on failure. An empty file also counts as a failure, since inserting a
// buffer that yields no characters sets the stream's fail bit.
bool ReadFile(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  if (!in || !(s << in.rdbuf())) return false;
  text = s.str();
  return true;
}

// Edges are inclusive, so a box one pixel wide has left equal to right; the defaults make a new
// box empty.
struct LineBox {
  int top = 0, bottom = -1, left = 0, right = -1;
  bool Empty() const { return left > right; }
};

// Each set line's text and the box of its glyphs' ink.
std::vector<LineBox> SetLineBoxes(const training::RenderedPage& page) {
  // Indexed like page.lines; a line without inked glyphs keeps an empty box. Glyphs with left
  // beyond right carry no ink and are skipped, because their coordinates would distort the union.
  std::vector<LineBox> boxes(page.lines.size());
  for (const training::PlacedGlyph& g : page.glyphs) {
    if (g.left > g.right || g.line < 0 || g.line >= static_cast<int>(boxes.size())) continue;
    LineBox& b = boxes[static_cast<size_t>(g.line)];
    if (b.Empty()) {
      b = {g.top, g.bottom, g.left, g.right};
    } else {
      b.top = std::min(b.top, g.top);
      b.bottom = std::max(b.bottom, g.bottom);
      b.left = std::min(b.left, g.left);
      b.right = std::max(b.right, g.right);
    }
  }
  return boxes;
}

// The samples of one page: every layout line matched with the set line
// whose ink it overlaps most, one to one; nothing when the layout did not
// find exactly the set lines.
std::optional<std::vector<LineSample>> PageSamples(const training::RenderedPage& rendered,
                                                   const LineImageShape& shape) {
  const std::vector<LineBox> set = SetLineBoxes(rendered);
  // Only lines with both ink and text can be matched; the layout could not find the others, and
  // counting them would reject the page below.
  std::vector<int> setLines;
  for (size_t i = 0; i < set.size(); ++i)
    if (!set[i].Empty() && !SingleSpaced(rendered.lines[i]).empty()) setLines.push_back(static_cast<int>(i));
  GreyPage grey;
  grey.width = rendered.width;
  grey.height = rendered.height;
  grey.grey = rendered.grey;
  const PageLines page = LayOutPageLines(std::move(grey));
  // With equal counts, and no set line allowed twice further down, every set line ends up with
  // exactly one layout line. A merged or split line changes the count and costs the whole page,
  // since its truth would be uncertain.
  if (page.layout.lines.size() != setLines.size()) return std::nullopt;
  std::vector<LineSample> samples;
  std::set<int> taken;
  for (const TextLine& line : page.layout.lines) {
    // The set boxes are in page coordinates, so the layout's box is converted before the two are
    // compared.
    const ComponentBox box = page.layout.ToPage(line.box);
    int best = -1, bestOverlap = 0;
    for (const int i : setLines) {
      const LineBox& s = set[static_cast<size_t>(i)];
      // Shared rows, both edges counted: rows 100 to 129 against 120 to 150 give 129 - 120 + 1 =
      // 10. Disjoint lines give zero or less and can't beat the initial bestOverlap of 0.
      const int overlap = std::min(box.bottom, s.bottom) - std::max(box.top, s.top) + 1;
      if (overlap > bestOverlap) {
        best = i;
        bestOverlap = overlap;
      }
    }
    // Either no set line shares a row with this one, or its best match already belongs to another
    // layout line.
    if (best < 0 || !taken.insert(best).second) return std::nullopt;
    const LineBox& s = set[static_cast<size_t>(best)];
    // The layout's line holds the set line's ink from end to end.
    const int slack = static_cast<int>(std::ceil(line.xHeight)) + 2;
    // The overlap must cover at least half of the lower box: heights of 30 and 40 need 15 rows. At
    // the sides, an x-height of 20.3 allows 21 + 2 = 23 pixels of missing ink; more would mean the
    // image lacks letters that its text has.
    if (bestOverlap * 2 < std::min(box.Height(), s.bottom - s.top + 1) || box.left > s.left + slack ||
        box.right < s.right - slack)
      return std::nullopt;
    LineSample sample;
    sample.image = CutLineImage(
        PageView::Of(std::span<const uint8_t>(page.grey.grey), page.grey.height, page.grey.width),
        FrameOf(line, page.layout.angle), shape);
    sample.text = SingleSpaced(rendered.lines[static_cast<size_t>(best)]);
    // One empty cut discards the page, including the samples already made from it.
    if (sample.image.Empty()) return std::nullopt;
    samples.push_back(std::move(sample));
  }
  return samples;
}

}  // namespace

std::vector<std::string> TrainingFontPaths() {
  const std::string gyre = "/usr/share/texmf/fonts/opentype/public/tex-gyre/";
  const std::string urw = "/usr/share/fonts/opentype/urw-base35/";
  const std::string free = "/usr/share/fonts/truetype/freefont/";
  const std::string stix = "/usr/share/fonts/opentype/stix/";
  // Times-like faces, regular twice as often as each other style.
  const std::vector<std::vector<std::string>> timesLike = {
      {gyre + "texgyretermes-regular.otf", gyre + "texgyretermes-bold.otf",
       gyre + "texgyretermes-italic.otf", gyre + "texgyretermes-bolditalic.otf"},
      {urw + "NimbusRoman-Regular.otf", urw + "NimbusRoman-Bold.otf", urw + "NimbusRoman-Italic.otf",
       urw + "NimbusRoman-BoldItalic.otf"},
      {free + "FreeSerif.ttf", free + "FreeSerifBold.ttf", free + "FreeSerifItalic.ttf",
       free + "FreeSerifBoldItalic.ttf"},
      {stix + "STIXGeneral-Regular.otf", stix + "STIXGeneral-Bold.otf",
       stix + "STIXGeneral-Italic.otf", stix + "STIXGeneral-BoldItalic.otf"}};
  // Serif faces of other designs: Century, Palatino, Bookman-like, DejaVu.
  const std::vector<std::string> others = {
      gyre + "texgyreschola-regular.otf",  gyre + "texgyreschola-italic.otf",
      gyre + "texgyrepagella-regular.otf", gyre + "texgyrepagella-italic.otf",
      gyre + "texgyrepagella-bold.otf",    gyre + "texgyrebonum-regular.otf",
      urw + "C059-Roman.otf",              urw + "C059-Bold.otf",
      urw + "P052-Roman.otf",              urw + "P052-Italic.otf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"};
  std::vector<std::string> paths;
  std::error_code ec;
  // Style 0 appears twice, so an installed regular face enters the list twice. Files that are
  // absent are passed over, and with none installed the list is empty, which RenderLineSamples
  // refuses.
  for (const auto& face : timesLike)
    for (const int style : {0, 0, 1, 2, 3})
      if (fs::is_regular_file(face[static_cast<size_t>(style)], ec)) paths.push_back(face[static_cast<size_t>(style)]);
  for (const std::string& path : others)
    if (fs::is_regular_file(path, ec)) paths.push_back(path);
  return paths;
}

bool BuildLineTexts(const std::string& textDir, const std::string& licenceDir,
                    const std::string& wordList, uint64_t seed, std::vector<std::string>& lines,
                    std::string& error) {
  std::vector<std::string> texts;
  std::error_code ec;
  if (!textDir.empty() && fs::is_directory(textDir, ec) &&
      !training::ReadTextDirectory(textDir, texts, error))
    return false;
  // Debian's licence texts: long prose of another register (each text once).
  if (!licenceDir.empty() && fs::is_directory(licenceDir, ec)) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(licenceDir, ec))
      if (entry.is_regular_file(ec)) files.push_back(entry.path());
    // Directory iteration has no specified order; sorting makes the corpus depend on the files and
    // the seed alone.
    std::sort(files.begin(), files.end());
    // Compares whole contents, so a text reachable under several names counts once and does not
    // weigh more in the corpus.
    std::set<std::string> seen;
    for (const fs::path& f : files) {
      std::string text;
      if (ReadFile(f, text) && seen.insert(text).second) texts.push_back(text);
    }
  }
  lines.clear();
  if (!texts.empty()) {
    training::CorpusOptions corpus;
    corpus.seed = seed;
    lines = training::BuildAdaptiveCorpus(texts, corpus);
  }
  std::string listText;
  // An unreadable word list is not an error as long as the prose gave some lines.
  if (!wordList.empty() && ReadFile(wordList, listText)) {
    std::vector<std::string> words;
    for (const std::string& w : Words(listText)) {
      const bool plain = std::all_of(w.begin(), w.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'';
      });
      if (plain && w.size() <= 16) words.push_back(w);
    }
    // This generator and the one for the runs are seeded with different constants, so the number
    // of draws made here does not shift the draws made there.
    CSplitMix rng(MixSeed(seed, 0x776F7264ULL));
    if (!words.empty()) {
      // As many generated lines as corpus lines, but at least 5000: 2000 corpus lines get 5000
      // beside them, 8000 get 8000.
      const std::vector<std::string> more = WordListLines(words, std::max<int>(5000, static_cast<int>(lines.size())), rng);
      lines.insert(lines.end(), more.begin(), more.end());
    }
  }
  if (lines.empty()) {
    error = "no text: neither " + textDir + ", " + licenceDir + " nor " + wordList + " could be read";
    return false;
  }
  // Runs of one to twelve words of each line, three from each, shuffled.
  CSplitMix rng(MixSeed(seed, 0x72756E73ULL));
  std::vector<std::string> runs;
  for (const std::string& line : lines) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    for (int k = 0; k < 3; ++k) {
      // The length is capped by the line and the start is drawn so that the run fits. For a line
      // of 5 words, a drawn length of 9 becomes 5 and the start can only be 0; a length of 2
      // leaves starts 0 to 3. The three runs may overlap or repeat.
      const int count = std::min(static_cast<int>(words.size()), 1 + rng.Below(12));
      const int from = rng.Below(static_cast<int>(words.size()) - count + 1);
      std::string run;
      for (int w = from; w < from + count; ++w) run += (run.empty() ? "" : " ") + words[static_cast<size_t>(w)];
      runs.push_back(run);
    }
  }
  // A Fisher-Yates shuffle: each position from the last down swaps with one at or before it, so
  // the order follows from the seed.
  for (size_t i = runs.size(); i > 1; --i)
    std::swap(runs[i - 1], runs[static_cast<size_t>(rng.Below(static_cast<int>(i)))]);
  lines = std::move(runs);
  return true;
}

bool RenderLineSamples(const std::vector<std::string>& texts, const RenderOptions& o,
                       const std::function<void(LineSample&&)>& sink, RenderStats& stats,
                       std::string& error) {
  if (texts.empty() || o.fontPaths.empty() || o.dpis.empty()) {
    error = "no text or font to render lines from";
    return false;
  }
  training::AdaptiveSampleOptions plan;
  plan.fontPaths = o.fontPaths;
  plan.minSize = o.minSize;
  plan.maxSize = o.maxSize;
  plan.dpis = o.dpis;
  plan.pages = o.pages;
  plan.linesPerPage = o.linesPerPage;
  plan.smallCapitalPages = o.smallCapitalPages;
  plan.seed = o.seed;
  // Each page's samples, handed on in page order as soon as those before are.
  std::vector<std::optional<std::vector<LineSample>>> done(static_cast<size_t>(std::max(0, o.pages)));
  // One slot per page, like `done`, so workers report by page number and the error returned does
  // not depend on which thread finished first.
  std::vector<std::string> failures(done.size());
  std::mutex mutex;
  size_t emitted = 0;
  std::atomic<int> next{0};
  stats = RenderStats{};
  const auto worker = [&]() {
    // Each worker opens its own set of faces, so no typeface object is shared between threads. A
    // face that fails to open matters only if a page is planned with it.
    std::vector<training::CTypeface> faces(o.fontPaths.size());
    std::vector<std::string> faceErrors(faces.size());
    for (size_t f = 0; f < faces.size(); ++f) faces[f].Open(o.fontPaths[f], faceErrors[f]);
    for (int p = next++; p < o.pages; p = next++) {
      training::AdaptivePagePlan page = training::PlanAdaptivePage(texts, plan, p);
      // Large print at high resolution costs much and teaches little more:
      // an em of at most 130 pixels.
      const double em = page.layout.pointSize / 72.0 * page.layout.dpi;
      // For example, 24 points at 600 dpi is an em of 200 pixels: the size drops to 15.6 points
      // and the width to 65 percent plus 64 pixels, so that the same words still have room.
      if (em > 130.0) {
        page.layout.pointSize = 130.0 * 72.0 / page.layout.dpi;
        page.layout.width = static_cast<int>(page.layout.width * 130.0 / em) + 64;
      }
      page.layout.margin = std::max(page.layout.margin, 24);
      // The turn has its own generator, seeded from the page, so it is the same whichever thread
      // takes the page.
      CSplitMix turn(MixSeed(page.seed, 0x7475726EULL));
      if (turn.Uniform() < o.turnedPages) page.degradation.skewDegrees = turn.Uniform(-1.5, 1.5);
      std::vector<LineSample> samples;
      std::string failure;
      training::CTypeface& face = faces[static_cast<size_t>(page.font)];
      training::RenderedPage rendered;
      std::string e;
      // An empty path marks a face that did not open. That page is left without samples but is
      // still recorded below, otherwise the pages after it would never be handed on. A page that
      // RenderLines does not render counts as skipped and does not fail the run.
      if (face.Path().empty()) {
        failure = o.fontPaths[static_cast<size_t>(page.font)] + ": " +
                  faceErrors[static_cast<size_t>(page.font)];
      } else if (training::RenderLines(page.lines, face, page.layout, page.degradation, page.seed,
                                       rendered, e)) {
        if (auto s = PageSamples(rendered, o.shape)) samples = std::move(*s);
      }
      // The lock is held while `sink` runs, so calls to it never overlap and it needs no locking
      // of its own, but a slow sink holds up the other workers.
      std::lock_guard<std::mutex> lock(mutex);
      failures[static_cast<size_t>(p)] = failure;
      done[static_cast<size_t>(p)] = std::move(samples);
      // If page 2 finishes first it waits; page 0 then goes out alone, and page 1 releases both
      // itself and page 2. A page without samples still holds a value, so it does not block the
      // queue.
      while (emitted < done.size() && done[emitted]) {
        if (done[emitted]->empty()) ++stats.skippedPages;
        else ++stats.pages;
        for (LineSample& s : *done[emitted]) sink(std::move(s));
        // The entry stays set, only its vector is emptied, so that images already handed on do not
        // take memory until the end of the run.
        done[emitted]->clear();
        done[emitted]->shrink_to_fit();
        ++emitted;
      }
    }
  };
  training::RunWorkers(o.threads, worker);
  // The failure of the lowest page is returned. By then `sink` has received the samples of the
  // other pages, so a caller must discard what it collected when this returns false.
  for (const std::string& f : failures) {
    if (!f.empty()) {
      error = f;
      return false;
    }
  }
  return true;
}

std::vector<LineImage> CutPageLines(const GreyPage& page, int pad, bool oneLine,
                                    const LineImageShape& shape) {
  // A negative pad would make the frame smaller than the page and the copy below run outside it.
  pad = std::clamp(pad, 0, 4096);
  GreyPage framed;
  framed.width = page.width + 2 * pad;
  framed.height = page.height + 2 * pad;
  // The frame starts as white paper and the page is copied row by row into its middle. A 100 x 40
  // page with pad 10 becomes 120 x 60, and its first pixel lands at 10 * 120 + 10 = 1210.
  framed.grey.assign(static_cast<size_t>(framed.width) * static_cast<size_t>(framed.height), 255);
  for (int y = 0; y < page.height; ++y)
    std::copy_n(page.grey.begin() + static_cast<std::ptrdiff_t>(y) * page.width, page.width,
                framed.grey.begin() + (static_cast<std::ptrdiff_t>(y) + pad) * framed.width + pad);
  const PageLines laid = LayOutPageLines(std::move(framed));
  std::vector<LineImage> images;
  const std::vector<TextLine>& lines = laid.layout.lines;
  if (lines.empty()) return images;
  if (!oneLine) return CutLines(laid, shape);
  // The widest line supplies the baseline and frame for the whole strip, having the longest
  // stretch of text to go by; the union of the boxes keeps pieces that the layout took for
  // separate lines, such as a detached mark.
  const TextLine* widest = &lines.front();
  ComponentBox box = lines.front().box;
  for (const TextLine& line : lines) {
    if (line.box.Width() > widest->box.Width()) widest = &line;
    box = BoxUnion(box, line.box);
  }
  LineFrame frame = FrameOf(*widest, laid.layout.angle);
  // The joined box may begin left of the widest line's own box, so the baseline is taken again at
  // the new left edge; on a sloping line the old value would be off.
  frame.baseline = widest->BaselineAt(box.left);
  frame.box = box;
  images.push_back(CutLineImage(
      PageView::Of(std::span<const uint8_t>(laid.grey.grey), laid.grey.height, laid.grey.width), frame,
      shape));
  // An empty cut gives an empty list, so callers see the same result as when no line was found.
  if (images.back().Empty()) images.clear();
  return images;
}

}  // namespace lumiro::lines
