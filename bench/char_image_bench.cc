// Per-character cost of the character image: BuildBitmap (area resampling to
// 32 x 32) plus ExtractFeatures (three Mexican-hat filters, stretch, pooling)
// on 12 pt glyph boxes at 300 dpi (about 25 x 35 pixels), as the character
// stage runs them, and each stage on its own.  Target: BuildBitmap plus
// ExtractFeatures at most 12 us median per character.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/char_image.h"

namespace {

struct Glyph {
  int rows, cols;
  std::vector<int32_t> pixels;  // 0 ink, 255 background
};

// A glyph filling its bounding box, as separation cuts it: ink where
// `inside(y, x)` holds, with y and x in 0..1 from the top-left corner.
template <typename Inside>
Glyph Draw(int rows, int cols, Inside inside) {
  Glyph g{rows, cols, std::vector<int32_t>(static_cast<size_t>(rows * cols), 255)};
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (inside((r + 0.5) / rows, (c + 0.5) / cols))
        g.pixels[static_cast<size_t>(r * cols + c)] = 0;
  return g;
}

// Stroke about 3 pixels wide on a 25 x 35 box.
bool Ring(double y, double x, double cy, double cx, double ry, double rx, double stroke) {
  const double d = std::hypot((y - cy) / ry, (x - cx) / rx);
  return d <= 1.0 && d >= 1.0 - stroke;
}

// "b", "o", "l" and "x" shapes at 12 pt sizes.
std::vector<Glyph> Glyphs() {
  return {
      Draw(35, 25,
           [](double y, double x) { return x < 0.14 || Ring(y, x, 0.7, 0.55, 0.3, 0.45, 0.2); }),
      Draw(24, 23, [](double y, double x) { return Ring(y, x, 0.5, 0.5, 0.5, 0.5, 0.25); }),
      Draw(35, 9, [](double, double x) { return x > 0.3 && x < 0.75; }),
      Draw(24, 24,
           [](double y, double x) {
             return std::abs(y - x) < 0.12 || std::abs(y + x - 1.0) < 0.09;
           }),
  };
}

// One 12 pt character after another, cycling through the four shapes.
void BM_BuildBitmapAndExtractFeatures(benchmark::State& state) {
  const std::vector<Glyph> glyphs = Glyphs();
  std::vector<lumiro::CCharImage> images(glyphs.size());
  for (size_t g = 0; g < glyphs.size(); ++g)
    if (images[g].SetImage(glyphs[g].pixels, glyphs[g].rows, glyphs[g].cols) != 0)
      state.SkipWithError("SetImage failed");
  std::vector<double> features(336);
  size_t next = 0;
  for (auto _ : state) {
    lumiro::CCharImage& img = images[next];
    next = (next + 1) % images.size();
    img.BuildBitmap(128);
    img.ExtractFeatures();
    img.GetFeatures(features);
    benchmark::DoNotOptimize(features.data());
  }
}
BENCHMARK(BM_BuildBitmapAndExtractFeatures)->Unit(benchmark::kMicrosecond);

// The same on the "b" box at other sizes: small type and large type.
void BM_BuildBitmapAndExtractFeaturesSized(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const int cols = static_cast<int>(state.range(1));
  const Glyph g = Draw(rows, cols, [](double y, double x) {
    return x < 0.14 || Ring(y, x, 0.7, 0.55, 0.3, 0.45, 0.2);
  });
  lumiro::CCharImage img;
  if (img.SetImage(g.pixels, g.rows, g.cols) != 0) state.SkipWithError("SetImage failed");
  std::vector<double> features(336);
  for (auto _ : state) {
    img.BuildBitmap(128);
    img.ExtractFeatures();
    img.GetFeatures(features);
    benchmark::DoNotOptimize(features.data());
  }
}
BENCHMARK(BM_BuildBitmapAndExtractFeaturesSized)
    ->Args({12, 9})
    ->Args({128, 100})
    ->Unit(benchmark::kMicrosecond);

void BM_BuildBitmap(benchmark::State& state) {
  const Glyph g = Glyphs()[0];
  lumiro::CCharImage img;
  if (img.SetImage(g.pixels, g.rows, g.cols) != 0) state.SkipWithError("SetImage failed");
  for (auto _ : state) {
    img.BuildBitmap(128);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildBitmap)->Unit(benchmark::kMicrosecond);

void BM_ExtractFeatures(benchmark::State& state) {
  const Glyph g = Glyphs()[0];
  lumiro::CCharImage img;
  if (img.SetImage(g.pixels, g.rows, g.cols) != 0 || img.BuildBitmap(128) != 0)
    state.SkipWithError("bitmap failed");
  std::array<int, 1024> bitmap;
  img.GetBitmap(bitmap);
  for (auto _ : state) {
    // SetBitmap makes the features stale, so each round filters again.
    img.SetBitmap(bitmap);
    img.ExtractFeatures();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ExtractFeatures)->Unit(benchmark::kMicrosecond);

}  // namespace
