// Parsing the text image file of an A4 page at 300 dpi (2496 x 3520 after the
// import's enlargement to multiples of 16, about 26 MB of text).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "io/text_image_file.h"

namespace {

std::string MakePage() {
  constexpr int kH = 3520, kW = 2496;
  std::vector<uint8_t> grey(static_cast<size_t>(kH) * kW, 255);
  std::mt19937 rng(1);
  // Text-like ink: short dark runs on most rows, about 8 % of the page.
  for (int r = 0; r < kH; ++r) {
    if ((r / 40) % 3 == 2) continue;  // line spacing
    for (int c = 0; c < kW; c += 1 + static_cast<int>(rng() % 24)) grey[static_cast<size_t>(r) * kW + c] = 0;
  }
  return lumiro::FormatTextImage(grey.data(), kH, kW, 128);
}

void BM_ParseA4TextImage(benchmark::State& state) {
  const std::string text = MakePage();
  for (auto _ : state) {
    lumiro::TextImage img;
    const auto r = lumiro::ParseTextImage(text, img);
    benchmark::DoNotOptimize(img.pixels.data());
    if (r.status != lumiro::TextImageStatus::kOk) state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseA4TextImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
