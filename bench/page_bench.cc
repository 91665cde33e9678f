// A whole A4 page (2480 x 3508 at 300 dpi, 12 pt Liberation Serif, a light
// scan) through every stage of a recognition, and the whole run end to end.
// The page is rendered once at start-up from the evaluation texts.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/bitmap_file.h"
#include "engine/bitmap_import.h"
#include "engine/recognition.h"
#include "engine/text_image_file.h"
#include "image/char_image.h"
#include "image/process_state.h"
#include "nn/neural_net.h"
#include "tools/training/page_renderer.h"

namespace {

namespace fs = std::filesystem;
using namespace lumiro;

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
    GreyBitmap grey{page.width, page.height, page.grey};
    const std::vector<uint8_t> file = EncodeGreyBitmap(grey);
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
  for (auto _ : state) ImportBitmap(f.bmp, f.dir.string());
}

void BM_2_ReadTextImage(benchmark::State& state) {
  const Fixture& f = Page();
  ImportBitmap(f.bmp, f.dir.string());
  for (auto _ : state) {
    TextImage img;
    ReadTextImage(f.textImage, img);
    benchmark::DoNotOptimize(img.pixels.data());
  }
}

void BM_3_Separate(benchmark::State& state) {
  const Fixture& f = Page();
  ImportBitmap(f.bmp, f.dir.string());
  TextImage img;
  ReadTextImage(f.textImage, img);
  for (auto _ : state) {
    CPageImage page(img.pixels, img.height, img.width);
    benchmark::DoNotOptimize(page.SeparateCharacters());
    g_spaceMarks.Clear();
    g_lineBreakMarks.Clear();
  }
}

void BM_4_Characters(benchmark::State& state) {
  const Fixture& f = Page();
  ImportBitmap(f.bmp, f.dir.string());
  TextImage img;
  ReadTextImage(f.textImage, img);
  CPageImage page(img.pixels, img.height, img.width);
  const int count = page.SeparateCharacters();
  CCharImage ch;
  CNeuralNet net(336, 205, 75);
  net.LoadWeights(f.weights);
  std::vector<int32_t> buffer(128 * 128);
  std::vector<double> features(336), outputs(75);
  for (auto _ : state) {
    for (int k = 1; k <= count; ++k) {
      int h = 0, w = 0;
      page.GetComponentSize(k, h, w);
      if (h > 128 || w > 128) continue;
      page.CopyComponent(k, buffer, 128);
      ch.SetImage(buffer, h, w, 128);
      ch.BuildBitmap(g_importThreshold);
      ch.ExtractFeatures();
      ch.GetFeatures(features);
      net.Forward(features);
      net.GetOutputs(outputs);
    }
  }
  state.counters["characters"] = count;
}

void BM_5_WeightsLoad(benchmark::State& state) {
  const Fixture& f = Page();
  CNeuralNet net(336, 205, 75);
  for (auto _ : state) benchmark::DoNotOptimize(net.LoadWeights(f.weights));
}

void BM_6_WholeRun(benchmark::State& state) {
  const Fixture& f = Page();
  CNullProgress progress;
  for (auto _ : state) {
    ImportBitmap(f.bmp, f.dir.string());
    RecognizeText(f.textImage, f.weights, progress, ResultTarget{f.result});
    state.PauseTiming();
    fs::remove(f.result);
    state.ResumeTiming();
  }
  state.counters["characters"] = f.characters;
}

BENCHMARK(BM_1_Import)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_2_ReadTextImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_3_Separate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_4_Characters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_5_WeightsLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_6_WholeRun)->Unit(benchmark::kMillisecond);

}  // namespace
