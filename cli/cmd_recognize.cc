// cmd_recognize.cc - `lumiro recognize`: the pages of many inputs read with
// one loaded network, on several threads, their texts written in input order.
//
// Every page is read exactly as a recognition run reads it alone (the same
// text, the same messages and status for a failed read); the run's status
// is the worst of its pages' and inputs'.  Messages and texts are written by
// the calling thread only, page after page, so they come in input order
// whatever the number of threads.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/batch_progress.h"
#include "cli/batch_reader.h"
#include "cli/commands.h"
#include "cli/page_sink.h"
#include "io/input_pages.h"
#include "cli/reading_options.h"
#include "engine/core/shipped_networks.h"
#include "io/decode.h"
#include "engine/adaptive/adaptive_classes.h"
#include "engine/recognize_text.h"
#include "engine/core/ranking.h"
#include "engine/core/rules.h"
#include "engine/recognize_text.h"
#include "engine/recognizer.h"
#include "platform/platform.h"

namespace lumiro::cli {
namespace {

constexpr const char* kDescription =
    "Reads the pages of every INPUT and writes their text, page after page in\n"
    "the order given, each exactly as that page alone would give it.  INPUT is\n"
    "an image file or '-' for an image on standard input; its format is told\n"
    "from its first bytes: PNG, TIFF (every page), JPEG, PNM, GIF, WebP, BMP or\n"
    "PDF (every page; one that is a scanned image at the image's resolution,\n"
    "others at 300 dpi, or every page at --dpi).  Each page becomes 8-bit grey and is\n"
    "enlarged and binarised as 'lumiro import' does an 8-bit BMP.  A file in no\n"
    "image format is read as a text image file (see 'lumiro import') when its\n"
    "name ends in .txt or --text-image is given, and refused otherwise.  Lumiro\n"
    "reads Times-like faces of about 9 to 16 points scanned at 300 dpi whose\n"
    "characters do not touch.\n"
    "\n"
    "Pages are decoded one at a time as they are read, so memory holds a few\n"
    "pages whatever an input's length.  Each PDF page is rendered by\n"
    "lumiro-pdf-render, a process of its own, under the bounds of --pdf-time and\n"
    "--pdf-memory; a page past them, or that crashes the renderer, is named on\n"
    "standard error with the bound and skipped, and the file's other pages and\n"
    "the other inputs are read.\n"
    "\n"
    "--reading picks how the characters are read.  adaptive (the default, the\n"
    "best reading Lumiro has): rules measured on the page itself (each line's\n"
    "baseline, x-height and gaps), for real scans, other sizes and tight letter\n"
    "spacing; it never fails on a component larger than the text (it leaves it\n"
    "out), so --skip-large only lists those on standard error, and --diagnostics\n"
    "writes each line's measures.  exact: the fixed rules, set in pixels for\n"
    "12 pt print at 300 dpi, byte for byte the text of the desktop application\n"
    "(kept for that: reproducible to the byte, the reference the desktop\n"
    "application's result files are checked against); on most real scans it\n"
    "splits words and fails on underlines and logos.  lines: the page's layout\n"
    "as adaptive reading finds it, each line read whole from its grey levels by\n"
    "the line network (share/lumiro/lines.lnn), decoded with the lexicon; not\n"
    "yet as accurate as adaptive reading on real scans.\n"
    "\n"
    "An input that cannot be read or decoded is named on standard error with\n"
    "the problem, and the other inputs are still read.  A progress line is\n"
    "drawn on standard error when it is a terminal.\n"
    "\n"
    "Examples:\n"
    "  lumiro recognize scan.png                    text on standard output\n"
    "  lumiro recognize -o book.txt p1.tif p2.pdf    FILE replaced, whole\n"
    "  lumiro recognize -a -o results.txt page.png   appended to FILE\n"
    "  lumiro recognize --format hocr --outdir out *.png   out/NAME.hocr per page\n"
    "  lumiro recognize --reading exact scan.png      the desktop application's text\n"
    "  lumiro recognize --format pdf -o book.pdf p*.tif   a searchable PDF\n"
    "  scanimage --format=png | lumiro recognize -   an image on standard input\n"
    "\n"
    "Exit status: 0 every page read; 1 a page failed to be recognised; 2 usage\n"
    "error or an input that cannot be read or decoded.\n";

struct RecognizeSettings {
  std::vector<std::string> inputs;
  std::string weights, workdir, format = "text", reading = ReadingName(kDefaultReading);
  SinkSettings sink;
  InputSettings decode;
  bool haveThreshold = false, skipLarge = false, diagnostics = false, timings = false;
  bool verbose = false, quiet = false;
  int jobs = UsableProcessors();
};

// Times the stages of a read from its steps: separation, bitmaps and
// features, the network, then the rules and the writing after the last
// character (the rules of a batch count with the next batch's features);
// with --diagnostics, writes each character's lines as the run does.
class CPageObserver final : public CReadObserver {
 public:
  using Clock = std::chrono::steady_clock;
  explicit CPageObserver(bool diagnostics) : m_diagnostics(diagnostics) {}
  void OnSeparated() override { m_outcome.separation += Lap(); }
  void OnFeatures(int) override { m_outcome.features += Lap(); }
  void OnEvaluated(int, int) override { m_outcome.network += Lap(); }
  // Takes no lap, so the time spent here falls into the stage that reports next.
  void OnBitmap(int k) override {
    if (m_diagnostics) DiagnosticPrintf("Character %d bitmap\n", k);
  }
  void OnOutputs(int, std::span<const double> outputs) override {
    if (m_diagnostics) ReportOutputs(outputs);
  }
  // Call it once, after the read: it charges the time since the last step to writing, then moves
  // the outcome out, which leaves the observer spent.
  PageOutcome Finish(PageResult result) {
    m_outcome.writing += Lap();
    m_outcome.result = std::move(result);
    return std::move(m_outcome);
  }

 private:
  // Returns the seconds since the previous lap and restarts the clock, so no interval is counted
  // twice. An observer made at 0 ms with laps at 2 and 5 ms gives 2 and then 3 ms.
  double Lap() {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    return seconds;
  }
  bool m_diagnostics;
  PageOutcome m_outcome;
  // The clock starts when the observer is made, so make it right before the read; earlier idle
  // time would be charged to the first stage reported.
  Clock::time_point m_last = Clock::now();
};

// The stage times summed over the run's pages.
struct RunTimes {
  // These are sums over pages. With several jobs the pages overlap in time, so the sums can exceed
  // the total printed beside them, which is elapsed time.
  ImportTimes import;
  PageOutcome read;
  void Add(const PageOutcome& o) {
    read.separation += o.separation;
    read.features += o.features;
    read.network += o.network;
    read.writing += o.writing;
  }
};

void PrintTimings(const RunTimes& t, double total) {
  // Times are held in seconds and shown in milliseconds: 0.0125 prints as 12.50 ms.
  auto line = [](const char* stage, double seconds) {
    std::fprintf(stderr, "lumiro: %-20s %8.2f ms\n", stage, seconds * 1e3);
  };
  line("decode", t.import.decode);
  line("threshold", t.import.threshold);
  line("separation", t.read.separation);
  line("bitmaps and features", t.read.features);
  line("network", t.read.network);
  line("rules and writing", t.read.writing);
  line("total", total);
}

// With --diagnostics, adaptive reading's measure of the page's orientation
// (and whether it was read turned upright), its measures of every line, the
// characters it cut from touching letters or joined from broken ones, and
// the letters the lexicon spelt from the network's runners-up; a cut or
// join the lexicon made says so.
void ReportLineModels(const PageResult& result) {
  const int turned = static_cast<int>(std::lround(360.0 - result.textAngle)) % 360;
  DiagnosticPrintf("Orientation %d degrees clockwise, confidence %.1f%s\n", turned,
                   result.orientationConfidence, turned != 0 ? ", read turned upright" : "");
  for (size_t k = 0; k < result.lines.size(); ++k) {
    const LineGeometry& l = result.lines[k];
    DiagnosticPrintf("Line %zu rows %d-%d columns %d-%d baseline %.1f x-height %.1f ascender %.1f\n",
                     k + 1, l.box.top, l.box.bottom, l.box.left, l.box.right, l.baseline,
                     l.xHeight, l.ascender);
    for (const CharacterResult& c : result.characters) {
      const bool lexicon = c.rule == Rule::kLexicon;
      if (c.line != static_cast<int>(k) || (c.repair == Repair::kNone && !lexicon)) continue;
      std::string text = c.text;
      while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
      if (c.repair == Repair::kNone) {
        DiagnosticPrintf("  spelt \"%s\" for \"%s\" rows %d-%d columns %d-%d\n", text.c_str(),
                         OutputText(result.adaptiveClasses, c.runnerUp).c_str(), c.box.top,
                         c.box.bottom, c.box.left, c.box.right);
        continue;
      }
      DiagnosticPrintf("  %s \"%s\" rows %d-%d columns %d-%d%s\n",
                       c.repair == Repair::kCut ? "cut" : "joined", text.c_str(), c.box.top,
                       c.box.bottom, c.box.left, c.box.right, lexicon ? " (lexicon)" : "");
    }
  }
}

// The name messages give an input: its path, "stdin" for '-'.
std::string InputName(const std::string& input) { return input == "-" ? "stdin" : input; }

// A page that could not be read: the run's messages for it, each naming the
// page (`where`), then what the user can do about it.
void ReportPageFailure(const std::string& where, const PageResult& result, Reading reading) {
  const std::string prefix = where + ": ";
  switch (result.status) {
    case ReadStatus::kOk:
    case ReadStatus::kCancelled:
      break;
    case ReadStatus::kSeparationFailed:
      ShowMessage(prefix + result.reason);
      ShowMessage(prefix + "Error in character separation..");
      break;
    case ReadStatus::kCharacterFailed:
      ShowMessage(prefix + result.reason);
      break;
  }
  const bool exact = reading == Reading::kExact;
  const bool tooBig =
      result.status == ReadStatus::kCharacterFailed && result.step == CharacterStep::kTooBig;
  if (tooBig) {
    std::fprintf(stderr,
                 "lumiro recognize: %s: a component larger than any character (an underline, a "
                 "rule line, a logo) ends the exact reading; --skip-large leaves such "
                 "components out and reads the rest, and the default reading (without "
                 "--reading exact) leaves them out itself\n",
                 where.c_str());
  } else if (result.status == ReadStatus::kSeparationFailed && exact) {
    std::fprintf(stderr,
                 "lumiro recognize: %s: the exact reading cannot separate this page into "
                 "characters (a dark border or picture, or too many specks); the default "
                 "reading (without --reading exact) reads it\n",
                 where.c_str());
  } else {
    std::fprintf(stderr, "lumiro recognize: %s: not recognised\n", where.c_str());
  }
}

int Usage(const std::string& problem) {
  std::fprintf(stderr,
               "lumiro recognize: %s\nRun 'lumiro recognize --help' for more information.\n",
               problem.c_str());
  return kExitUsage;
}

// The checks that need the inputs themselves, before anything is read.
int CheckInputs(RecognizeSettings& s, const std::vector<uint8_t>& stdinBytes) {
  bool anyImage = false, anyBmp = false;
  for (const std::string& input : s.inputs) {
    const std::optional<InputKind> kind =
        input == "-" ? std::optional(SniffBytes(stdinBytes, s.decode.textImage))
                     : SniffInput(input, s.decode.textImage);
    anyImage = anyImage || (kind && (*kind == InputKind::kBmp || *kind == InputKind::kOtherImage));
    anyBmp = anyBmp || (kind && *kind == InputKind::kBmp);
  }
  if (s.haveThreshold && anyImage)
    return Usage("--threshold applies to text image inputs; an image's threshold is computed");
  if (!s.decode.workdir.empty() && (s.inputs.size() != 1 || s.inputs[0] == "-" || !anyBmp))
    return Usage("--workdir applies to a single BMP file input");
  return kExitOk;
}

int LoadRecognizer(CRecognizer& recognizer, const std::string& weights, Reading reading) {
  std::string error;
  WeightsFault fault = WeightsFault::kNone;
  // The loader returns 0 on success. A missing file is reported twice, by the short message and
  // then by the line with path and detail; other faults give only that line.
  if (recognizer.LoadWeightsFor(reading, weights, &error, &fault) == 0) return kExitOk;
  // As a recognition run reports it: unset weights would classify nonsense.
  if (fault == WeightsFault::kNoFile) ShowMessage("No Weight file found");
  ErrorPrintf("%s: %s\n", weights.c_str(), error.c_str());
  return kExitFailed;
}

int Recognize(RecognizeSettings& s) {
  const auto started = std::chrono::steady_clock::now();
  s.sink.format = s.format == "tsv"    ? OutputFormat::kTsv
                  : s.format == "hocr" ? OutputFormat::kHocr
                  : s.format == "alto" ? OutputFormat::kAlto
                  : s.format == "pdf"  ? OutputFormat::kPdf
                                       : OutputFormat::kText;
  // The document formats say the pages' resolution; a PDF shows each page.
  s.decode.findResolution = s.sink.format == OutputFormat::kHocr ||
                            s.sink.format == OutputFormat::kAlto ||
                            s.sink.format == OutputFormat::kPdf;
  s.decode.keepPicture = s.sink.format == OutputFormat::kPdf;
  if (s.sink.append && s.sink.file.empty()) return Usage("-a appends to the file -o names");
  if (s.sink.append && s.sink.format != OutputFormat::kText)
    return Usage("-a appends text; --format " + s.format + " makes whole documents");
  if (s.diagnostics && s.sink.file.empty() && s.sink.outdir.empty())
    return Usage("--diagnostics requires -o FILE or --outdir DIR");
  if (std::count(s.inputs.begin(), s.inputs.end(), "-") > 1)
    return Usage("standard input ('-') may be given once");
  if (s.diagnostics) s.jobs = 1;  // the lines of one page after another

  std::vector<uint8_t> stdinBytes;
  bool stdinFailed = false;
  if (std::count(s.inputs.begin(), s.inputs.end(), "-") == 1) {
    std::string problem;
    if (!ReadStandardInput(stdinBytes, problem)) {
      std::fprintf(stderr, "lumiro recognize: %s\n", problem.c_str());
      stdinFailed = true;
      stdinBytes.clear();
    }
  }
  bool unreadable = stdinFailed;  // an input could not be read or decoded
  if (const int status = CheckInputs(s, stdinBytes); status != kExitOk) return status;

  const Reading reading = *ReadingNamed(s.reading);
  s.decode.binarise = !BinarisesItsPages(reading);
  if (s.weights.empty()) s.weights = DefaultWeightsPath(reading);
  if (s.weights.empty()) return Usage("cannot find the shipped weights; give -w WEIGHTS");
  if (s.verbose && !s.quiet) std::fprintf(stderr, "lumiro recognize: weights %s\n", s.weights.c_str());
  // A page's decoding (a TIFF page's strips) may use cores of its own only
  // where they would be idle: not when every core is already reading a page.
  constexpr int kMostDecodeThreads = 5;
  const int readers =
      static_cast<int>(std::min(s.inputs.size(), static_cast<size_t>(std::max(s.jobs, 1))));
  const int usable = UsableProcessors();
  s.decode.threads =
      readers < usable ? std::clamp(usable / readers, 2, kMostDecodeThreads) : 1;
  const auto openInput = [&](size_t i) {
    const std::string& input = s.inputs[i];
    // Nothing thrown while an input is opened ends the batch: that input
    // alone is lost, named.
    try {
      if (input == "-") {
        if (stdinFailed) return CInputStream{};  // already reported
        return CInputStream::Open("stdin", "", &stdinBytes, s.decode);
      }
      return CInputStream::Open(input, input, nullptr, s.decode);
    } catch (const std::exception& e) {
      return CInputStream::Failed(InputName(input) + ": cannot be decoded (" + e.what() + ")");
    }
  };
  // The first input is opened (a one-page input decoded) on another thread
  // while the network loads (on a run of one page, the loading costs
  // nothing then).  Its messages wait for the batch, which prints every
  // input's in order.
  std::future<CInputStream> first =
      std::async(std::launch::async, openInput, static_cast<size_t>(0));
  CRecognizer recognizer;
  if (LoadRecognizer(recognizer, s.weights, reading) != kExitOk) return kExitFailed;

  CPageSink sink(s.sink);
  std::string error;
  if (!sink.Open(error)) {
    std::fprintf(stderr, "lumiro recognize: %s\n", error.c_str());
    return kExitFailed;
  }
  SetDiagnosticStream(s.diagnostics ? stdout : nullptr);

  bool failed = false;  // a page could not be read or written
  RunTimes times;
  CBatchProgress progress(s.inputs.size(), !s.quiet && isatty(STDERR_FILENO) == 1);
  // decode and read run on the worker threads and only read the settings,
  // the standard input's bytes and the recognizer; onInput and onPage, which
  // write every message and text and keep the run's state, on this thread.
  BatchWork work;
  work.open = [&](size_t i) { return i == 0 ? first.get() : openInput(i); };
  work.read = [&](const InputPage& page) {
    if (!page.failure.empty()) return PageOutcome{};  // not decoded: nothing to read
    CPageObserver observer(s.diagnostics);
    ReadOptions options;
    options.skipLarge = s.skipLarge;
    options.reading = reading;
    try {
      return observer.Finish(recognizer.Read(page.View(), page.threshold, &observer, options));
    } catch (const std::bad_alloc&) {
      PageOutcome failed;
      failed.error = "not enough memory to read it";
      return failed;
    } catch (const std::exception& e) {
      PageOutcome failed;
      failed.error = std::string("cannot be read (") + e.what() + ")";
      return failed;
    }
  };
  work.onInput = [&](size_t i, const CInputStream& input) {
    progress.Clear();
    times.import.decode += input.Times().decode;
    times.import.threshold += input.Times().threshold;
    switch (input.Failure()) {
      case InputPages::Failure::kNone: break;
      case InputPages::Failure::kUnreadable:
        std::fprintf(stderr, "lumiro recognize: %s\n", input.Message().c_str());
        unreadable = true;
        break;
      case InputPages::Failure::kTextImage:
        // The run's message for a refused text image, naming the input.
        ShowMessage(InputName(s.inputs[i]) + ": " + input.Message());
        failed = true;
        break;
    }
    progress.InputDecoded(static_cast<size_t>(input.Count()));
  };
  work.onPage = [&](size_t, const InputPage& page, PageOutcome& outcome) {
    progress.Clear();
    times.Add(outcome);
    times.import.decode += outcome.decoding.decode;
    times.import.threshold += outcome.decoding.threshold;
    if (!page.failure.empty() || !outcome.error.empty()) {
      // A page of a multi-page input that could not be decoded, or a page
      // whose reading threw: named, its place kept, the other pages read.
      const bool undecoded = !page.failure.empty();
      std::fprintf(stderr, "lumiro recognize: %s: %s\n", page.Where().c_str(),
                   (undecoded ? page.failure : outcome.error).c_str());
      (undecoded ? unreadable : failed) = true;
      if (std::string writeError; !sink.WriteFailed(page, writeError))
        ShowMessage("Could not write the recognised text: " + writeError);
      progress.PageDone();
      return;
    }
    if (!page.damage.empty()) {
      std::fprintf(stderr, "lumiro recognize: %s: damaged, read in part: %s\n",
                   page.Where().c_str(), page.damage.c_str());
    }
    const PageResult& result = outcome.result;
    // Adaptive reading leaves out what is larger than the page's text
    // whatever the options; it is listed when --skip-large asks for it.
    const bool adaptive = reading != Reading::kExact;
    if (!adaptive || s.skipLarge) {
      for (const ComponentBox& box : result.skipped) {
        std::fprintf(stderr,
                     "lumiro recognize: %s: left out a component of %d x %d pixels at x %d, y %d "
                     "(larger than %s)\n",
                     page.Where().c_str(), box.Width(), box.Height(), box.left, box.top,
                     adaptive ? "the page's text" : "any character");
      }
    }
    if (adaptive && s.diagnostics) ReportLineModels(result);
    if (!result.Ok()) {
      ReportPageFailure(page.Where(), result, reading);
      failed = true;
      if (std::string writeError; !sink.WriteFailed(page, writeError)) {
        ShowMessage("Could not write the recognised text: " + writeError);
      }
    } else if (std::string writeError; !sink.Write(page, result, writeError)) {
      ShowMessage("Could not write the recognised text: " + writeError);
      failed = true;
    }
    progress.PageDone();
  };
  RunBatch(s.inputs.size(), s.jobs, work);
  progress.Clear();
  if (!sink.Finish(error)) {
    ShowMessage("Could not write the recognised text: " + error);
    failed = true;
  }
  if (s.timings) {
    PrintTimings(times, std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                            .count());
  }
  return unreadable ? kExitUsage : failed ? kExitFailed : kExitOk;
}

}  // namespace

CommandRun AddRecognizeCommand(CLI::App& lumiro) {
  auto s = std::make_shared<RecognizeSettings>();
  CLI::App* c = lumiro.add_subcommand("recognize", "read pages and write their text");
  c->alias("recognise");
  c->footer(kDescription);
  c->add_option("INPUT", s->inputs, "image files; '-' reads an image from standard input")
      ->required();
  CLI::Option* output =
      c->add_option("-o,--output", s->sink.file,
                    "write the text to FILE, replacing it whole once every page has been read")
          ->type_name("FILE");
  c->add_flag("-a,--append", s->sink.append,
              "append each page's text to the -o FILE instead, as the desktop application "
              "appends to its result file")
      ->needs(output);
  c->add_option("--outdir", s->sink.outdir,
                "write one file a page, DIR/NAME.txt (.tsv, .hocr, .xml for alto); NAME is the "
                "input's name without its extension, with -N for page N of a multi-page input; "
                "one DIR/NAME.pdf an input for pdf")
      ->type_name("DIR")
      ->excludes(output);
  c->add_option("--format", s->format,
                "the output: text, tsv (tesseract's columns), hocr, alto (ALTO 4.4 XML) or pdf "
                "(each page's image with its words laid invisibly over it)")
      ->check(CLI::IsMember({"text", "tsv", "hocr", "alto", "pdf"}))
      ->capture_default_str();
  c->add_option("--dpi", s->decode.dpi,
                "the resolution every PDF page is rendered at (default: a page that is one "
                "scanned image at the image's own resolution, any other at 300)")
      ->check(CLI::Range(kMinDpi, kMaxDpi));
  c->add_option("--pdf-time", s->decode.pdfSeconds,
                "the processor seconds a PDF page's rendering may take, three times that by the clock; "
                "a page past it is named and skipped (0: no bound)")
      ->check(CLI::Range(0.0, 86400.0))
      ->type_name("SECONDS")
      ->capture_default_str();
  c->add_option("--pdf-memory", s->decode.pdfMemoryMiB,
                "the memory in MiB a PDF page's rendering may take; a page past it is named and "
                "skipped (0: no bound)")
      ->check(CLI::Range(0, 1 << 20))
      ->type_name("MIB")
      ->capture_default_str();
  AddReadingOption(*c, s->reading,
                   "how characters are read: adaptive (the default: rules measured on the page), "
                   "exact (the fixed rules, byte for byte the desktop application's text) or "
                   "lines (each line read whole by the line network)");
  c->add_flag("--skip-large", s->skipLarge,
              "leave components larger than any character (underlines, rules, logos) out of "
              "the text, list them on standard error and read the rest of the page (adaptive "
              "reading always leaves them out; the flag lists them)");
  c->add_option("-j,--jobs", s->jobs, "pages read at once (default: the number of processors)")
      ->check(CLI::Range(1, 256));
  AddWeightsOption(*c, s->weights);
  c->add_option("--threshold", s->decode.threshold,
                "binarisation threshold of a text image input (default 0)")
      ->check(CLI::Range(-1000000, 1000000))
      ->type_name("T");
  c->add_flag("--text-image", s->decode.textImage,
              "read an input in no image format as a text image file (as 'lumiro import' "
              "writes), whatever its name; without it only a name ending in .txt is one");
  c->add_option("--workdir", s->decode.workdir,
                "for a single BMP input: import it into DIR and keep DIR/charx.txt")
      ->type_name("DIR");
  c->add_flag("--diagnostics", s->diagnostics,
              "print every character's diagnostic lines (adaptive reading: every line's "
              "measures) on standard output (needs -o or --outdir; reads one page at a time)");
  c->add_flag("--timings", s->timings, "print the time of every stage on standard error");
  c->add_flag("-v,--verbose", s->verbose, "say on standard error which weights file is used");
  c->add_flag("-q,--quiet", s->quiet, "no progress line");
  c->callback([s, c] { s->haveThreshold = c->count("--threshold") > 0; });
  return [s] { return Recognize(*s); };
}

}  // namespace lumiro::cli
