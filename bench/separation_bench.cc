// Separating a dense page of 12 pt text at 300 dpi into characters.
//
// The page is synthesised: lines 50 rows apart inside 1-inch margins, words
// of 2 to 8 glyph-like shapes drawn with 3-pixel strokes (rings, arches,
// stems, bowls with ascender or descender stems, i's with a dot above),
// x-height 22 rows, ascenders to 33 rows, descenders 10 rows, 5 columns
// between letters and 18 between words.  An A4 page (2496 x 3520) holds about
// 3400 glyphs (3900 components); the quarter page (1248 x 1760, half
// margins) a quarter of that.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/grey_image.h"

namespace {

constexpr int32_t kInk = 0;
constexpr int32_t kPaper = 255;
constexpr int kStroke = 3;
constexpr int kXHeight = 22;
constexpr int kAscender = 33;
constexpr int kDescender = 10;
constexpr int kLinePitch = 50;

struct Page {
  int rows;
  int cols;
  std::vector<int32_t> pixels;
  int glyphs = 0;

  void Fill(int top, int left, int height, int width, int32_t value) {
    for (int r = top; r < top + height; ++r)
      for (int c = left; c < left + width; ++c) pixels[static_cast<size_t>(r) * cols + c] = value;
  }
  void Ring(int top, int left, int height, int width) {
    Fill(top, left, height, width, kInk);
    Fill(top + kStroke, left + kStroke, height - 2 * kStroke, width - 2 * kStroke, kPaper);
  }
};

// Draws one glyph whose x-height band ends at row `base`; returns its width.
int DrawGlyph(Page& page, int base, int left, int kind, std::mt19937& rng) {
  const int top = base - kXHeight;
  const int width = 20 + static_cast<int>(rng() % 11);  // 20..30
  switch (kind) {
    case 0:  // o
      page.Ring(top, left, kXHeight, width);
      return width;
    case 1:  // n
      page.Fill(top, left, kXHeight, kStroke, kInk);
      page.Fill(top, left, kStroke, width, kInk);
      page.Fill(top, left + width - kStroke, kXHeight, kStroke, kInk);
      return width;
    case 2:  // l
      page.Fill(base - kAscender, left, kAscender, 4, kInk);
      return 4;
    case 3:  // i: a stem and a dot above it
      page.Fill(top, left, kXHeight, 4, kInk);
      page.Fill(top - 10, left, 5, 5, kInk);
      return 5;
    case 4:  // d
      page.Ring(top, left, kXHeight, width);
      page.Fill(base - kAscender, left + width - kStroke, kAscender, kStroke, kInk);
      return width;
    case 5:  // p
      page.Ring(top, left, kXHeight, width);
      page.Fill(top, left, kXHeight + kDescender, kStroke, kInk);
      return width;
    case 6:  // e: a ring with a bar and an opening at the lower right
      page.Ring(top, left, kXHeight, width);
      page.Fill(top + kXHeight / 2, left, kStroke, width, kInk);
      page.Fill(top + kXHeight / 2 + kStroke, left + width - kStroke, 5, kStroke, kPaper);
      return width;
    default:  // m
      page.Fill(top, left, kStroke, width + 10, kInk);
      for (int s = 0; s < 3; ++s)
        page.Fill(top, left + s * (width + 10 - kStroke) / 2, kXHeight, kStroke, kInk);
      return width + 10;
  }
}

Page MakePage(int rows, int cols, int margin) {
  Page page{rows, cols, std::vector<int32_t>(static_cast<size_t>(rows) * cols, kPaper), 0};
  std::mt19937 rng(12);
  for (int line = margin + kAscender + 10; line + kDescender <= rows - margin; line += kLinePitch) {
    int x = margin;
    while (true) {
      const int letters = 2 + static_cast<int>(rng() % 7);
      if (x + letters * 45 > cols - margin) break;  // the word might not fit
      for (int i = 0; i < letters; ++i)
        x += DrawGlyph(page, line, x, static_cast<int>(rng() % 8), rng) + 5;
      page.glyphs += letters;
      x += 13;  // 18 columns between words with the letter gap
    }
  }
  return page;
}

void Separate(benchmark::State& state, int rows, int cols, int margin) {
  Page made = MakePage(rows, cols, margin);
  const int glyphs = made.glyphs;
  lumiro::CPageImage page(std::move(made.pixels), rows, cols);
  int count = 0;
  for (auto _ : state) {
    count = page.SeparateCharacters();
    benchmark::DoNotOptimize(count);
  }
  state.counters["glyphs"] = glyphs;  // an i is one glyph and two components
  state.counters["components"] = count;
}

void BM_SeparateA4Page(benchmark::State& state) {
  Separate(state, 3520, 2496, 300);
}
void BM_SeparateQuarterPage(benchmark::State& state) {
  Separate(state, 1760, 1248, 150);
}

// A page crafted against the space check: a one-pixel rule down the whole
// page makes every component's band as tall as the page, and dots every
// five columns (every tenth row) leave the four columns after each dot
// blank, so a check that rescanned the band would read the whole page
// height four times per dot (about 170000 dots).  Budget: no slower than
// the dense A4 page above.
void BM_SeparateCraftedRulePage(benchmark::State& state) {
  const int rows = 3508, cols = 2480;
  std::vector<uint8_t> pixels(static_cast<size_t>(rows) * cols, 255);
  for (int r = 0; r < rows; ++r) {
    pixels[static_cast<size_t>(r) * cols + 10] = 0;
    if (r % 10 == 5)
      for (int c = 20; c < cols; c += 5) pixels[static_cast<size_t>(r) * cols + c] = 0;
  }
  int count = 0;
  for (auto _ : state) {
    const lumiro::Separation s = lumiro::SeparatePage(pixels, rows, cols, 0);
    count = s.Count();
    benchmark::DoNotOptimize(s.boxes.data());
  }
  state.counters["components"] = count;
}

BENCHMARK(BM_SeparateA4Page)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SeparateCraftedRulePage)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SeparateQuarterPage)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
