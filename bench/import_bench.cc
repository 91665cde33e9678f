// Importing an A4 page scanned at 300 dpi (2480 x 3508 grey levels, about
// 8.7 MB of bitmap, 26 MB of text image): the whole import from file to file
// on a memory file system, and its steps in memory.  Target: the whole
// import in at most 0.03 s (median).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "io/bmp_file.h"
#include "io/bmp_import.h"
#include "io/text_image_file.h"
#include "bench/scan_page.h"

namespace {

namespace fs = std::filesystem;

// Encodes the page anew on each call, so the benchmarks call it before their loops and its cost
// stays out of the timings.
std::vector<uint8_t> MakeA4Bitmap() { return lumiro::EncodeBmp(lumiro::bench::MakeScanPage()); }

// A directory on a memory file system when there is one.
class BenchDir {
 public:
  BenchDir() {
    std::error_code ec;
    // With ec given, a failed query reads as false instead of throwing, and the system's temporary
    // directory is used. The process id in the name below keeps simultaneous runs apart.
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    m_path = base / ("lumiro-import-bench-" + std::to_string(::getpid()));
    fs::create_directories(m_path);
  }
  ~BenchDir() {
    std::error_code ec;
    // The error_code overload reports failure through ec, so a failed removal does not throw out
    // of the destructor.
    fs::remove_all(m_path, ec);
  }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

void BM_ImportA4FileToFile(benchmark::State& state) {
  BenchDir dir;
  const std::vector<uint8_t> bmp = MakeA4Bitmap();
  const std::string bmpPath = (dir.path() / "page.bmp").string();
  // The stream is a temporary, destroyed at the end of this statement, so the bitmap is flushed
  // and closed before the first import opens it.
  std::ofstream(bmpPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  std::string error;
  for (auto _ : state) {
    if (lumiro::ImportBmp(bmpPath, dir.path().string(), nullptr, &error) != 0) {
      state.SkipWithError(error.c_str());
      // SkipWithError does not leave the loop by itself.
      break;
    }
  }
  // Throughput counts the text image written, not the bitmap read; its size must be taken while
  // dir still exists.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(dir.path() / "charx.txt")));
}
// Wall-clock time also counts waiting on files. Nine repetitions, reported only as aggregates,
// give the median that the target is set for.
BENCHMARK(BM_ImportA4FileToFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_PreparePageA4(benchmark::State& state) {
  const std::vector<uint8_t> bmp = MakeA4Bitmap();
  std::string error;
  for (auto _ : state) {
    // Declared inside the loop, so each round starts from an empty page and its allocation and
    // release are timed too.
    lumiro::ImportedPage page;
    if (lumiro::PreparePage(bmp, page, error) != 0) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(page.grey.data());
  }
}
BENCHMARK(BM_PreparePageA4)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_ComputeThresholdA4(benchmark::State& state) {
  const std::vector<uint8_t> bmp = MakeA4Bitmap();
  lumiro::ImportedPage page;
  std::string error;
  // Prepared once outside the loop, which leaves only the threshold computation timed.
  if (lumiro::PreparePage(bmp, page, error) != 0) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumiro::ComputeThreshold(page.grey, page.height, page.width));
  }
}
BENCHMARK(BM_ComputeThresholdA4)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_FormatTextImageA4(benchmark::State& state) {
  const std::vector<uint8_t> bmp = MakeA4Bitmap();
  lumiro::ImportedPage page;
  std::string error;
  if (lumiro::PreparePage(bmp, page, error) != 0) state.SkipWithError(error.c_str());
  // The dimensions are those PreparePage filled in, so this must follow it. The buffer is
  // allocated once and overwritten each round, keeping allocation out of the timing.
  const size_t size = lumiro::TextImageTextSize(page.height, page.width);
  std::vector<char> text(size);
  for (auto _ : state) {
    lumiro::FormatTextImageInto(page.grey, page.height, page.width, page.threshold, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_FormatTextImageA4)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
