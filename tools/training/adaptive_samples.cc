// adaptive_samples.cc - scan-like pages through adaptive reading's layout,
// labelled by the renderer's owner map; class quotas; online training.
#include "tools/training/adaptive_samples.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "engine/adaptive/adaptive_read.h"
#include "io/bmp_import.h"
#include "engine/adaptive/glyph_geometry.h"
#include "io/grey_page.h"
#include "io/replace_file.h"
#include "nn/random.h"
#include "tools/training/page_workers.h"

namespace lumiro::training {
namespace {

// Code points of a UTF-8 line (an invalid byte counts as one point).
size_t CodePoints(const std::string& s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are passed over, so a two-byte accented
  // letter adds one.
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// One page's result, filled by a single worker. A skipped page is merely counted in the merge,
// while ok == false makes the whole run fail.
struct PageSamples {
  std::vector<float> inputs;
  std::vector<int16_t> classes;
  int64_t units = 0, unlabelled = 0;
  bool skipped = false;
  bool ok = true;
  std::string error;
};

// Punctuation a word in small capitals may hold beside ASCII: quotes and
// dashes.  A word with any other code point above 127 (an accented letter)
// keeps its letters.
bool SmallCapitalsCanSet(const std::u32string& word) {
  constexpr std::u32string_view kMarks = U"\u2018\u2019\u201C\u201D\u2013\u2014";
  return std::all_of(word.begin(), word.end(), [&](char32_t c) {
    return c < 128 || kMarks.find(c) != std::u32string_view::npos;
  });
}

// The word's letters as small capitals; with `initial`, its first letter
// a full-size capital.
void SetWordInSmallCapitals(std::u32string& word, bool initial) {
  bool first = true;
  for (char32_t& c : word) {
    const bool letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    if (!letter) continue;
    const char32_t capital = c >= U'a' ? c - U'a' + U'A' : c;
    c = first && initial ? capital : SmallCapital(capital);
    first = false;
  }
}

}  // namespace

void SetSomeSmallCapitals(std::vector<std::string>& lines, CSplitMix& rng) {
  for (std::string& line : lines) {
    std::u32string text = DecodeUtf8(line);
    // Words and the spaces between them, in turn (a word may be empty).
    std::vector<std::u32string> parts(1);
    for (const char32_t c : text) {
      const bool space = c == U' ';
      const bool inSpace = parts.size() % 2 == 0;
      if (space != inSpace) parts.emplace_back();
      parts.back() += c;
    }
    const int count = static_cast<int>((parts.size() + 1) / 2);
    const double u = rng.Uniform();
    // A whole line (a heading), a run of one to four words (an author's
    // name, a few words of a heading), or nothing.
    int from = 0, to = 0;
    if (u < 0.15) {
      to = count;
    } else if (u < 0.6) {
      from = rng.Below(count);
      to = std::min(count, from + 1 + rng.Below(4));
    }
    // All small, or each word's first letter a full-size capital.
    const bool initials = rng.Uniform() < 0.4;
    bool changed = false;
    for (int w = from; w < to; ++w) {
      std::u32string& part = parts[static_cast<size_t>(2 * w)];
      if (part.empty() || !SmallCapitalsCanSet(part)) continue;
      SetWordInSmallCapitals(part, initials);
      changed = true;
    }
    if (!changed) continue;
    text.clear();
    for (const std::u32string& part : parts) text += part;
    line = EncodeUtf8(text);
  }
}

AdaptivePagePlan PlanAdaptivePage(const std::vector<std::string>& lines,
                                  const AdaptiveSampleOptions& o, int p) {
  AdaptivePagePlan plan;
  CSplitMix rng(MixSeed(o.seed, static_cast<uint64_t>(p)));
  plan.seed = rng.Next();
  plan.font = p % static_cast<int>(o.fontPaths.size());
  const int lo = static_cast<int>(std::lround(o.minSize * 2.0));
  const int hi = std::max(lo, static_cast<int>(std::lround(o.maxSize * 2.0)));
  plan.layout.pointSize = (lo + rng.Below(hi - lo + 1)) / 2.0;
  plan.layout.dpi = o.dpis[static_cast<size_t>(rng.Below(static_cast<int>(o.dpis.size())))];
  plan.layout.kerning = rng.Uniform() < 0.5;
  // Letters apart, or on a fifth of the pages set a pixel or two too close:
  // the glyphs that touch train the "not one character" output.
  plan.layout.tracking = rng.Uniform() < 0.2 ? -1 - rng.Below(2) : kAutoTracking;
  plan.layout.lineSpacing = rng.Uniform(1.15, 1.6);
  // Faces a little narrower or wider and slanted than the ones installed,
  // so that the network learns the letters rather than these faces.
  if (rng.Uniform() < 0.5) {
    plan.layout.widthScale = rng.Uniform(0.9, 1.1);
    plan.layout.slant = rng.Uniform(-0.06, 0.06);
  }
  plan.layout.margin = 40 * plan.layout.dpi / 300;
  Degradation& d = plan.degradation;
  const double scale = plan.layout.dpi / 300.0;
  const double u = rng.Uniform();
  if (u < 0.25) {  // a clean grey scan
    d.blurSigma = rng.Uniform(0.0, 0.6) * scale;
    d.noiseSigma = rng.Uniform(0.0, 4.0);
    d.paper = 255 - rng.Below(25);
    d.ink = rng.Below(40);
  } else if (u < 0.55) {  // a worn grey scan or photocopy
    d.embolden = rng.Uniform(-0.35, 0.6) * scale;
    d.blurSigma = rng.Uniform(0.3, 1.1) * scale;
    d.noiseSigma = rng.Uniform(2.0, 12.0);
    d.paper = 255 - rng.Below(60);
    d.ink = rng.Below(70);
    d.paperShade = rng.Uniform() < 0.5 ? rng.Uniform(10.0, 50.0) : 0.0;
    // Light print on a third of them: strokes thinned and ink gone in
    // patches, so that glyphs break (an m in two, an e without its bar).
    if (rng.Uniform() < 0.35) {
      d.embolden = rng.Uniform(-0.35, 0.1) * scale;
      d.fade = rng.Uniform(0.2, 1.0);
    }
  } else {  // black and white: the scanner's threshold moves the edges
    d.blackAndWhite = true;
    d.splitLevel = 128 + rng.Below(81) - 40;  // each scanner splits elsewhere
    d.embolden = rng.Uniform(-0.45, 0.7) * scale;
    d.blurSigma = rng.Uniform(0.4, 1.2) * scale;
    d.noiseSigma = rng.Uniform(0.0, 14.0);  // speckle once split
    d.paper = 255 - rng.Below(40);
    d.ink = rng.Below(60);
    d.fade = rng.Uniform() < 0.3 ? rng.Uniform(0.0, 0.6) : 0.0;
  }
  // Below the angle the layout straightens, so that boxes stay the page's.
  d.skewDegrees = rng.Uniform(-0.2, 0.2);
  const int start = rng.Below(static_cast<int>(lines.size()));
  size_t widest = 0;
  for (int i = 0; i < o.linesPerPage; ++i) {
    plan.lines.push_back(lines[static_cast<size_t>(start + i) % lines.size()]);
    widest = std::max(widest, CodePoints(plan.lines.back()));
  }
  // Small capitals on some pages, from a stream of their own so that the
  // other pages stay as they were: a few words or whole lines, their
  // height, width and weight drawn for the page.
  CSplitMix small(MixSeed(plan.seed, 0x736D6370ULL));
  if (small.Uniform() < o.smallCapitalPages) {
    plan.layout.smallCapHeight = small.Uniform(0.95, 1.15);
    plan.layout.smallCapWidth = small.Uniform(1.0, 1.12);
    plan.layout.smallCapWeight = small.Uniform(0.0, 0.02);
    SetSomeSmallCapitals(plan.lines, small);
    plan.smallCapitals = true;
  }
  // Wide enough for the widest line at a generous 0.8 em a character.
  const double em = plan.layout.pointSize / 72.0 * plan.layout.dpi;
  plan.layout.width = static_cast<int>(0.8 * em * static_cast<double>(widest)) +
                      2 * plan.layout.margin + 64;
  return plan;
}

std::vector<int> LabelUnits(const RenderedPage& page, const GlyphUnits& units) {
  std::vector<int> labels(units.units.size(), -1);
  if (units.turned) return labels;
  // Each glyph's ink as the units hold it.
  std::vector<int64_t> glyphInk(page.glyphs.size(), 0);
  std::vector<std::map<int, int64_t>> owners(units.units.size());
  std::vector<int64_t> total(units.units.size(), 0);
  for (size_t u = 0; u < units.units.size(); ++u) {
    for (const InkRun& r : units.units[u].runs) {
      if (r.row < 0 || r.row >= page.height) continue;
      for (int x = std::max(r.left, 0); x <= std::min(r.right, page.width - 1); ++x) {
        const int g = page.owner[static_cast<size_t>(r.row) * static_cast<size_t>(page.width) +
                                 static_cast<size_t>(x)];
        ++owners[u][g];
        if (g >= 0 && !units.units[u].joined) ++glyphInk[static_cast<size_t>(g)];
      }
      total[u] += r.right - r.left + 1;
    }
  }
  for (size_t u = 0; u < units.units.size(); ++u) {
    int best = -1, large = 0;
    int64_t count = 0, glyphs = 0;
    for (const auto& [g, n] : owners[u]) {
      if (g < 0) continue;
      glyphs += n;
      if (n * 5 >= total[u]) ++large;
      if (n > count) {
        best = g;
        count = n;
      }
    }
    // Touching glyphs, each a fifth of the ink or more: not one character.
    if (large >= 2 && glyphs * 10 >= total[u] * 9) {
      labels[u] = RejectOutput();
      continue;
    }
    if (best < 0 || count * 10 < total[u] * 9) continue;
    const int64_t all = glyphInk[static_cast<size_t>(best)];
    const char32_t ch = page.glyphs[static_cast<size_t>(best)].ch;
    // A small capital drawn as its small letter is ("O" as "o") trains
    // nothing: the shape cannot tell them apart, the word rules do.  Nor
    // does a small capital I, a stem as high as the x-height: shown as I,
    // the network read the stems of a broken m or n as letters ("summer"
    // as "sulnlner"); read as l, its word's kind makes it I.
    if (page.glyphs[static_cast<size_t>(best)].smallCapital && ch < 128 &&
        (ch == U'I' || kSmallCapitalLookAlikes.find(static_cast<char>(ch - U'A' + U'a')) !=
                           std::string_view::npos)) {
      continue;
    }
    char32_t as = ch;
    if (count * 100 < all * 85) {
      // A stroke of a double quote stands alone: it trains the single one.
      const bool half = count * 10 >= all * 3 && count * 10 <= all * 7;
      if (half && ch == U'"') as = U'\'';
      else if (half && ch == U'\u201C') as = U'\u2018';
      else if (half && ch == U'\u201D') as = U'\u2019';
      else if (count * 100 < all * 60) as = 0;  // a piece broken off
      else continue;
    }
    labels[u] = as == 0 ? RejectOutput() : AdaptiveClassOf(as);
  }
  return labels;
}

// Workers fill one result slot per page, and a single-threaded merge then joins the slots in page
// order. With empty text, fonts or resolutions, out is left untouched; after a page fails, it
// holds the pages before that one.
bool GenerateAdaptiveSamples(const std::vector<std::string>& lines,
                             const AdaptiveSampleOptions& options, AdaptiveSamples& out,
                             std::string& error, const std::function<void(int)>& progress) {
  if (lines.empty() || options.fontPaths.empty() || options.dpis.empty()) {
    error = "no text or font to make samples from";
    return false;
  }
  // Sized once before the threads start and not resized afterwards, so the workers' references
  // stay valid. A negative page count gives no slots.
  std::vector<PageSamples> results(static_cast<size_t>(std::max(options.pages, 0)));
  std::atomic<int> next{0};
  CPageCounter counter(progress);
  // The units' inputs only need a network of the adaptive sizes.
  const CNeuralNet shape(kAdaptiveInputs, 1, AdaptiveOutputCount());
  const auto worker = [&]() {
    // Each worker opens its own faces, so no face is shared between threads.
    std::vector<CTypeface> faces(options.fontPaths.size());
    std::vector<std::string> faceErrors(faces.size());
    // A failure is only noted here. It becomes an error when a page needs that font, so a bad font
    // that no page reaches goes unreported.
    for (size_t f = 0; f < faces.size(); ++f) faces[f].Open(options.fontPaths[f], faceErrors[f]);
    // The atomic increment hands each page number to exactly one worker, and faster workers simply
    // take more pages.
    for (int p = next++; p < options.pages; p = next++) {
      PageSamples& res = results[static_cast<size_t>(p)];
      const AdaptivePagePlan plan = PlanAdaptivePage(lines, options, p);
      CTypeface& face = faces[static_cast<size_t>(plan.font)];
      if (face.Path().empty()) {
        res.ok = false;
        res.error = options.fontPaths[static_cast<size_t>(plan.font)] + ": " +
                    faceErrors[static_cast<size_t>(plan.font)];
        continue;
      }
      RenderedPage rendered;
      std::string e;
      // A page that cannot be rendered is skipped and counted; it does not fail the run.
      if (!RenderLines(plan.lines, face, plan.layout, plan.degradation, plan.seed, rendered, e)) {
        res.skipped = true;
        continue;
      }
      GreyPage grey;
      grey.width = rendered.width;
      grey.height = rendered.height;
      grey.grey = rendered.grey;
      ImportedPage imported = PrepareGreyPage(std::move(grey));
      // Read before BinarisePage changes the page; AdaptiveGlyphUnits gets it along with the black
      // and white result.
      const int threshold = imported.threshold;
      BinarisePage(imported);
      // The span refers to the pixels in imported without owning them, so imported must stay alive
      // and unchanged while the view is in use.
      const PageView view =
          PageView::Of(std::span<const uint8_t>(imported.grey), imported.height, imported.width);
      const GlyphUnits units = AdaptiveGlyphUnits(shape, view, threshold);
      if (units.turned) {
        res.skipped = true;
        continue;
      }
      const std::vector<int> labels = LabelUnits(rendered, units);
      for (size_t u = 0; u < labels.size(); ++u) {
        ++res.units;
        const std::vector<double>& in = units.units[u].inputs;
        // An all-zero row shows the network no shape, so it is dropped even when its ink has a
        // clear owner.
        const bool blank = std::all_of(in.begin(), in.end(), [](double v) { return v == 0.0; });
        if (labels[u] < 0 || blank) {
          ++res.unlabelled;
          continue;
        }
        // Kept as floats to halve the memory; TrainAdaptive widens them to double again.
        for (double v : in) res.inputs.push_back(static_cast<float>(v));
        res.classes.push_back(static_cast<int16_t>(labels[u]));
      }
      // Every page's samples stay in memory until the merge, so the spare capacity left by
      // push_back is given back.
      res.inputs.shrink_to_fit();
      // Pages left early by a continue above are not counted here.
      counter.PageDone();
    }
  };
  RunWorkers(options.threads, worker);

  out = AdaptiveSamples{};
  for (size_t p = 0; p < results.size(); ++p) {
    PageSamples& r = results[p];
    // The first failure in page order is reported, so the message does not depend on which thread
    // met it first.
    if (!r.ok) {
      error = r.error;
      return false;
    }
    if (r.skipped) {
      ++out.skippedPages;
      continue;
    }
    ++out.pages;
    out.units += r.units;
    out.unlabelled += r.unlabelled;
    out.inputs.insert(out.inputs.end(), r.inputs.begin(), r.inputs.end());
    out.classes.insert(out.classes.end(), r.classes.begin(), r.classes.end());
    // All samples of a page share its font. The index is stored in 8 bits, which has room for 256
    // fonts.
    out.fonts.insert(out.fonts.end(), r.classes.size(),
                     static_cast<uint8_t>(static_cast<int>(p) % static_cast<int>(options.fontPaths.size())));
    // Frees the page's vectors once copied, so the merge does not hold two full sets of samples.
    r = PageSamples{};
  }
  return true;
}

// Sorts the samples by class, then thins the common classes and repeats the rare ones. An index
// can therefore occur several times, and a class with no samples stays absent.
std::vector<size_t> ChooseAdaptiveSamples(const AdaptiveSamples& samples,
                                          const AdaptiveQuota& quota) {
  const int classes = AdaptiveOutputCount();
  std::vector<std::vector<size_t>> byClass(static_cast<size_t>(classes));
  for (size_t i = 0; i < samples.Count(); ++i)
    byClass[static_cast<size_t>(samples.classes[i])].push_back(i);
  std::vector<size_t> chosen;
  for (int c = 0; c < classes; ++c) {
    const std::vector<size_t>& all = byClass[static_cast<size_t>(c)];
    if (all.empty()) continue;
    const std::string_view text = c == RejectOutput() ? "" : AdaptiveClassText(c);
    // Only the single-byte letters a to z count as small; an accented letter takes more bytes in
    // UTF-8 and gets the two-thirds limit.
    const bool small = text.size() == 1 && text[0] >= 'a' && text[0] <= 'z';
    // With the default quota this is 9000 for the reject class, 3000 for a to z and 2000 for the
    // rest.
    const size_t limit = static_cast<size_t>(c == RejectOutput() ? quota.perClass * 3
                                             : small            ? quota.perClass
                                                                : quota.perClass * 2 / 3);
    // With 5000 samples and a limit of 2000, the indices run 0, 2, 5, 7 and so on to 4997.
    if (all.size() >= limit) {
      // Evenly spread over the pages: every (size / limit)-th sample.
      for (size_t k = 0; k < limit; ++k) chosen.push_back(all[k * all.size() / limit]);
    } else {
      // A class of 250 samples with a minimum of 600 is gone through twice and then gives its
      // first 100 again. One of 1000 under a limit of 3000 is used once in full. The limit also
      // caps the minimum.
      const size_t want = std::min(limit, std::max(all.size(), static_cast<size_t>(quota.minPerClass)));
      for (size_t k = 0; k < want; ++k) chosen.push_back(all[k % all.size()]);
    }
  }
  // Puts the classes back among each other in page order; repeats of one sample end up side by
  // side.
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

// Returns -1 when there is nothing to test, which cannot be mistaken for a network that gets
// everything wrong.
double AdaptiveAccuracy(const CNeuralNet& net, const AdaptiveSamples& samples) {
  if (samples.Count() == 0) return -1.0;
  CNeuralNet::Workspace work;
  std::vector<double> in(kAdaptiveInputs), out(static_cast<size_t>(net.NumOutputs()));
  size_t right = 0;
  for (size_t i = 0; i < samples.Count(); ++i) {
    std::copy(samples.Row(i), samples.Row(i) + kAdaptiveInputs, in.begin());
    net.Evaluate(in, work, out);
    const auto best = std::max_element(out.begin(), out.end());  // lowest class on ties
    right += best - out.begin() == samples.classes[i] ? 1 : 0;
  }
  return static_cast<double>(right) / static_cast<double>(samples.Count());
}

namespace {

// The checkpoint file: a tag, the fingerprint of the training, the epochs
// done, the generator's state, then every weight and bias as the bytes of
// its double (in the order of the weights file).
constexpr char kCheckpointTag[8] = {'L', 'M', 'R', 'C', 'K', 'P', 'T', '1'};

uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

// What a checkpoint must have been written by: the options and every
// chosen sample.
uint64_t TrainingFingerprint(const AdaptiveSamples& samples, const std::vector<size_t>& chosen,
                             const AdaptiveTrainOptions& o) {
  uint64_t h = 1469598103934665603ULL;
  const int sizes[] = {kAdaptiveInputs, o.hidden, AdaptiveOutputCount(), o.epochs};
  const double values[] = {o.rate, o.finalRate, o.initScale};
  h = Fnv(h, sizes, sizeof sizes);
  h = Fnv(h, values, sizeof values);
  for (const size_t k : chosen) {
    h = Fnv(h, &samples.classes[k], sizeof samples.classes[k]);
    h = Fnv(h, samples.Row(k), kAdaptiveInputs * sizeof(float));
  }
  return h;
}

// Every weight and bias, in the order of the weights file's values.
std::vector<double*> Parameters(CNeuralNet& net) {
  std::vector<double*> all;
  for (double& w : net.WeightsInputHidden()) all.push_back(&w);
  for (double& w : net.WeightsHiddenOutput()) all.push_back(&w);
  for (double& b : net.HiddenBias()) all.push_back(&b);
  for (double& b : net.OutputBias()) all.push_back(&b);
  return all;
}

bool WriteCheckpoint(const std::string& path, uint64_t fingerprint, int epoch, CNeuralNet& net,
                     std::string& error) {
  return SaveThenRename(
             path,
             [&](const std::string& temporary) {
               std::ofstream out(temporary, std::ios::binary);
               const uint32_t state = NetRandom().State();
               out.write(kCheckpointTag, sizeof kCheckpointTag);
               out.write(reinterpret_cast<const char*>(&fingerprint), sizeof fingerprint);
               out.write(reinterpret_cast<const char*>(&epoch), sizeof epoch);
               out.write(reinterpret_cast<const char*>(&state), sizeof state);
               for (const double* v : Parameters(net))
                 out.write(reinterpret_cast<const char*>(v), sizeof *v);
               out.flush();
               return out ? 0 : -1;
             },
             &error) == 0;
}

// Reads the checkpoint into `net` and the generator; `epoch` the epochs it
// holds (0 when there is no file).
bool ReadCheckpoint(const std::string& path, uint64_t fingerprint, CNeuralNet& net, int& epoch,
                    std::string& error) {
  epoch = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  char tag[sizeof kCheckpointTag] = {};
  uint64_t written = 0;
  uint32_t state = 0;
  int done = 0;
  in.read(tag, sizeof tag);
  in.read(reinterpret_cast<char*>(&written), sizeof written);
  in.read(reinterpret_cast<char*>(&done), sizeof done);
  in.read(reinterpret_cast<char*>(&state), sizeof state);
  if (!in || !std::equal(tag, tag + sizeof tag, kCheckpointTag)) {
    error = path + ": not a training checkpoint";
    return false;
  }
  if (written != fingerprint) {
    error = path + ": a checkpoint of another training (other samples or options)";
    return false;
  }
  for (double* v : Parameters(net)) in.read(reinterpret_cast<char*>(v), sizeof *v);
  if (!in) {
    error = path + ": checkpoint cut short";
    return false;
  }
  NetRandom().Restore(state);
  epoch = done;
  return true;
}

}  // namespace

bool TrainAdaptive(const AdaptiveSamples& samples, const std::vector<size_t>& chosen,
                   const AdaptiveSamples& heldOut, const AdaptiveTrainOptions& options,
                   const std::function<void(const AdaptiveEpoch&)>& onEpoch, CNeuralNet& result,
                   std::string& error) {
  const int classes = AdaptiveOutputCount();
  const size_t length = static_cast<size_t>(kAdaptiveInputs + classes);
  std::vector<double> values(chosen.size() * length, 0.0);
  std::vector<const double*> rows(chosen.size());
  for (size_t k = 0; k < chosen.size(); ++k) {
    double* row = values.data() + k * length;
    std::copy(samples.Row(chosen[k]), samples.Row(chosen[k]) + kAdaptiveInputs, row);
    row[kAdaptiveInputs + samples.classes[chosen[k]]] = 1.0;
    rows[k] = row;
  }
  CNeuralNet net(kAdaptiveInputs, options.hidden, classes);
  NetRandom().Reset();
  net.RandomizeWeights();
  for (double& w : net.WeightsInputHidden()) w *= options.initScale;
  for (double& w : net.WeightsHiddenOutput()) w *= options.initScale;
  net.SetShuffle(1);
  net.SetVerbose(0);
  const bool checkpoint = !options.checkpoint.empty();
  const uint64_t fingerprint = checkpoint ? TrainingFingerprint(samples, chosen, options) : 0;
  int done = 0;
  if (checkpoint && !ReadCheckpoint(options.checkpoint, fingerprint, net, done, error))
    return false;
  for (int e = done; e < options.epochs; ++e) {
    const double f = options.epochs > 1 ? static_cast<double>(e) / (options.epochs - 1) : 0.0;
    AdaptiveEpoch report;
    report.epoch = e + 1;
    report.rate = options.rate + (options.finalRate - options.rate) * f;
    net.SetLearningRate(report.rate);
    net.Train(rows, 1, [&](int, double mse) { report.mse = mse; });
    if (checkpoint && !WriteCheckpoint(options.checkpoint, fingerprint, e + 1, net, error))
      return false;
    report.heldOutAccuracy = AdaptiveAccuracy(net, heldOut);
    if (onEpoch) onEpoch(report);
  }
  result = std::move(net);
  return true;
}

}  // namespace lumiro::training
