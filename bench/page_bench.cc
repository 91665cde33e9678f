// A whole A4 page (2480 x 3508 at 300 dpi, 12 pt Liberation Serif, a light
// scan) through every stage of a recognition, and the whole run end to end.
// The page is rendered once at start-up from the evaluation texts.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/bmp_file.h"
#include "io/bmp_import.h"
#include "engine/adaptive/prepared_page.h"
#include "engine/recognize_text.h"
#include "engine/recognizer.h"
#include "io/text_image_file.h"
#include "image/char_image.h"
#include "image/orientation.h"
#include "engine/adaptive/page_layout.h"
#include "nn/neural_net.h"
#include "tools/training/page_renderer.h"

namespace {

namespace fs = std::filesystem;
using namespace lumiro;

// Times the stages of reading one rendered page, then the whole run by two roads. The benchmarks
// share one fixture, built on the first call of Page(), which holds the bitmap file and the paths
// of the other files. The text image file appears only once ImportBitmap has run, so the code that
// reads it imports first. The in-memory benchmarks start from LoadedPage instead, and its grey
// levels go on to separation and then to the recognizer.
struct Fixture {
  fs::path dir;
  std::string bmp, textImage, weights, result;
  int characters = 0;
};

const Fixture& Page() {
  static const Fixture fixture = [] {
    Fixture f;
    char pattern[] = "/tmp/lumiro-page-bench-XXXXXX";
    f.dir = mkdtemp(pattern);
    std::string text;
    for (const char* name : {"council", "garden", "kitchen", "museum", "railway"}) {
      std::ifstream in(std::string(LUMIRO_DATA_DIR) + "/texts/eval/" + name + ".txt");
      std::stringstream s;
      s << in.rdbuf();
      text += s.str() + "\n";
    }
    training::CTypeface face;
    std::string error;
    if (!face.Open("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", error))
      std::fprintf(stderr, "%s\n", error.c_str());
    training::PageLayout layout;
    layout.height = 3508;
    training::Degradation scan;
    scan.blurSigma = 0.5;
    scan.noiseSigma = 4;
    scan.paper = 240;
    scan.ink = 20;
    training::RenderedPage page;
    if (!training::RenderText(text, face, layout, scan, 1, page, error))
      std::fprintf(stderr, "render: %s\n", error.c_str());
    for (const auto& g : page.glyphs) f.characters += g.ch != ' ';
    GreyPage grey{page.width, page.height, page.grey};
    const std::vector<uint8_t> file = EncodeBmp(grey);
    f.bmp = (f.dir / "page.bmp").string();
    std::ofstream(f.bmp, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    f.textImage = (f.dir / "charx.txt").string();
    f.weights = std::string(LUMIRO_DATA_DIR) + "/weights.nn";
    f.result = (f.dir / "recognition.txt").string();
    SetDiagnosticStream(nullptr);
    return f;
  }();
  return fixture;
}

void BM_1_Import(benchmark::State& state) {
  const Fixture& f = Page();
  for (auto _ : state) ImportBmp(f.bmp, f.dir.string(), nullptr);
}

void BM_2_ReadTextImage(benchmark::State& state) {
  const Fixture& f = Page();
  ImportBmp(f.bmp, f.dir.string(), nullptr);
  for (auto _ : state) {
    TextImage img;
    ReadTextImage(f.textImage, img);
    benchmark::DoNotOptimize(img.pixels.data());
  }
}

// The page in memory as `lumiro recognize` makes it from the bitmap.
ImportedPage LoadedPage(const Fixture& f) {
  ImportedPage page;
  std::string error;
  LoadPage(f.bmp, page, error);
  // Works on the page in place, so LoadPage has to fill it first. The threshold member stays in
  // use afterwards, as an argument to the recognizer.
  BinarisePage(page);
  return page;
}

void BM_2_LoadPageInMemory(benchmark::State& state) {
  const Fixture& f = Page();
  // The temporary page lives until the end of the statement, so the pointer is valid where it is
  // used, and freeing the page is part of the time.
  for (auto _ : state) benchmark::DoNotOptimize(LoadedPage(f).grey.data());
}

void BM_3_Separate(benchmark::State& state) {
  const Fixture& f = Page();
  const ImportedPage page = LoadedPage(f);
  for (auto _ : state) {
    const Separation s = SeparatePage(std::span<const uint8_t>(page.grey), page.height, page.width,
                                      kSeparationThreshold);
    benchmark::DoNotOptimize(s.boxes.data());
  }
}

void BM_4_Characters(benchmark::State& state) {
  const Fixture& f = Page();
  const ImportedPage page = LoadedPage(f);
  const PageView view = PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
  // Separation and the loading of the weights happen once, before the loop, which leaves only the
  // reading of the separated characters to be timed.
  const Separation separation = view.Separate(kSeparationThreshold);
  CRecognizer recognizer;
  recognizer.LoadWeights(f.weights, nullptr, nullptr);
  for (auto _ : state) {
    const PageResult r = recognizer.ReadSeparated(view, separation, page.threshold);
    benchmark::DoNotOptimize(r.characters.data());
  }
  // This is the number of components that separation found, whereas the whole runs report the
  // characters rendered, so the two counters can differ.
  state.counters["characters"] = separation.Count();
}

void BM_5_WeightsLoad(benchmark::State& state) {
  const Fixture& f = Page();
  CNeuralNet net(336, 205, 75);
  for (auto _ : state) benchmark::DoNotOptimize(net.LoadWeights(f.weights));
}

// The desktop application's road: import to the text image file, then the
// run that reads it.
void BM_6_WholeRunThroughFile(benchmark::State& state) {
  const Fixture& f = Page();
  CNullProgress progress;
  for (auto _ : state) {
    int threshold = 0;
    ImportBmp(f.bmp, f.dir.string(), &threshold);
    RecognizeText(f.textImage, f.weights, threshold, progress, ResultTarget{f.result});
    state.PauseTiming();
    fs::remove(f.result);
    state.ResumeTiming();
  }
  state.counters["characters"] = f.characters;
}

// The command line's road: the bitmap read into memory, no text image file.
void BM_7_WholeRunInMemory(benchmark::State& state) {
  const Fixture& f = Page();
  CNullProgress progress;
  for (auto _ : state) {
    // Loading sits inside the loop because reading and binarising the bitmap belong to this road,
    // just as the import belongs to the one through the file.
    const ImportedPage page = LoadedPage(f);
    const PageView view =
        PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
    RecognizePage(view, f.weights, page.threshold, progress, ResultTarget{f.result});
    state.PauseTiming();
    fs::remove(f.result);
    state.ResumeTiming();
  }
  state.counters["characters"] = f.characters;
}

// The page's orientation (image/orientation.h) on the binarised page (the
// reduced page decides), on a blank page of its size (nothing decides: the
// full page is measured too, the slowest case), and as the adaptive reading
// asks for it (argument 2: a page confidently upright at half size is
// upright without the rest).
void BM_8_Orientation(benchmark::State& state) {
  const Fixture& f = Page();
  ImportedPage page = LoadedPage(f);
  if (state.range(0) == 1) std::fill(page.grey.begin(), page.grey.end(), uint8_t{255});
  const PageView view = PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
  PageOrientation o;
  for (auto _ : state) {
    o = state.range(0) == 2 ? MeasureOrientationToTurn(view, 0) : MeasureOrientation(view, 0);
    benchmark::DoNotOptimize(o);
  }
  state.counters["angle"] = o.angle;
  state.counters["confidence"] = o.confidence;
}

// The adaptive reading's preparation of the page (engine/adaptive/
// prepared_page.h) from its grey levels: binarised with its threshold,
// searched for inverted print, uneven paper and small text (none here),
// and the adaptive reading of the page as `lumiro recognize` gives it:
// its grey levels (arg 0) or binarised (arg 1, as before the reading
// binarised pages itself).
void BM_9_AdaptivePreparation(benchmark::State& state) {
  const Fixture& f = Page();
  ImportedPage page;
  std::string error;
  LoadPage(f.bmp, page, error);
  const PageView view = PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
  for (auto _ : state) {
    const CPreparedPage prepared(view, page.threshold);
    benchmark::DoNotOptimize(prepared.View().narrow.data());
  }
}

void BM_10_AdaptiveRead(benchmark::State& state) {
  const Fixture& f = Page();
  ImportedPage page;
  std::string error;
  LoadPage(f.bmp, page, error);
  if (state.range(0) == 1) BinarisePage(page);
  CRecognizer recognizer;
  recognizer.LoadWeightsFor(Reading::kAdaptive, std::string(LUMIRO_DATA_DIR) + "/adaptive.nn", &error,
                            nullptr);
  const PageView view = PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
  ReadOptions options;
  options.reading = Reading::kAdaptive;
  for (auto _ : state) benchmark::DoNotOptimize(recognizer.Read(view, page.threshold, nullptr, options));
}

// The adaptive reading's page layout (skew, labelling, cleaning, lines) of
// the binarised page.
void BM_11_PageLayout(benchmark::State& state) {
  const Fixture& f = Page();
  const ImportedPage page = LoadedPage(f);
  const PageView view = PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
  size_t lines = 0;
  for (auto _ : state) {
    const PageLayout layout = AnalysePage(view);
    lines = layout.lines.size();
    benchmark::DoNotOptimize(layout.pieces.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}

// The layout's skew measure alone (Leptonica's sweep and search on the ink).
void BM_12_Skew(benchmark::State& state) {
  const Fixture& f = Page();
  const ImportedPage page = LoadedPage(f);
  const PageView view = PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
  for (auto _ : state) benchmark::DoNotOptimize(MeasureSkew(view));
}

BENCHMARK(BM_1_Import)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_9_AdaptivePreparation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_10_AdaptiveRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_2_ReadTextImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_3_Separate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_4_Characters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_5_WeightsLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_2_LoadPageInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_6_WholeRunThroughFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_7_WholeRunInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_8_Orientation)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_11_PageLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_12_Skew)->Unit(benchmark::kMillisecond);

}  // namespace
