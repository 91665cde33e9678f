// Decoding an A4 page scanned at 300 dpi (2480 x 3508, a light noisy paper
// with text-like lines) from a PNG file, against reading the same page as an
// 8-bit BMP on the byte-exact road (LoadPage), both from a memory file system
// and both ending with the page enlarged to multiples of 16 and its
// threshold.  The target is of the whole command (bench/png.sh: a grey PNG
// page in at most 1.3 times the BMP's time); this shows what decoding adds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <allheaders.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/bmp_file.h"
#include "io/bmp_import.h"
#include "io/decode.h"
#include "bench/scan_page.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = lumiro::bench::kA4Width, kH = lumiro::bench::kA4Height;


struct Files {
  fs::path dir;
  std::string bmp, png;
  Files() {
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir = base / ("lumiro-decode-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const lumiro::GreyPage page = lumiro::bench::MakeScanPage();
    bmp = (dir / "page.bmp").string();
    const std::vector<uint8_t> bmpBytes = lumiro::EncodeBmp(page);
    std::ofstream(bmp, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmpBytes.data()),
               static_cast<std::streamsize>(bmpBytes.size()));
    PIX* pix = pixCreate(kW, kH, 8);
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < kW; ++c) pixSetPixel(pix, c, r, page.grey[static_cast<size_t>(r) * kW + c]);
    }
    png = (dir / "page.png").string();
    pixWritePng(png.c_str(), pix, 0.0f);
    pixDestroy(&pix);
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

void BM_BmpFastRoad(benchmark::State& state) {
  const Files& files = TheFiles();
  std::string error;
  for (auto _ : state) {
    lumiro::ImportedPage page;
    if (lumiro::LoadPage(files.bmp, page, error) != 0) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(page.threshold);
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(files.bmp)) / 1e6;
}
BENCHMARK(BM_BmpFastRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngDecodeAndPrepare(benchmark::State& state) {
  const Files& files = TheFiles();
  for (auto _ : state) {
    lumiro::DecodeResult result = lumiro::DecodeFile(files.png);
    if (result.status != lumiro::DecodeStatus::kOk) {
      state.SkipWithError(result.error.c_str());
      break;
    }
    const lumiro::ImportedPage page = lumiro::PrepareGreyPage(std::move(result.pages[0]));
    benchmark::DoNotOptimize(page.threshold);
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(files.png)) / 1e6;
}
BENCHMARK(BM_PngDecodeAndPrepare)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
