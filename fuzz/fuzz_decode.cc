// fuzz_decode.cc - libFuzzer target: any bytes through format detection,
// the page-size checks and the decoders (Leptonica, Poppler) to grey pages,
// then through the preparation for recognition.
//
// The bound is lowered to 2^20 pixels a page (and PDF pages are rendered at
// 36 dpi) so that runs stay fast; the checks are the same as for the default
// bound.  Properties: a failure carries a message naming the input and no
// page; a success gives pages within the bound, each with width x height
// grey levels and a name numbered when there are several; the prepared page
// is the page enlarged with white to multiples of 16; a BMP that the exact
// BMP reader accepts decodes through Leptonica to the grey levels of that
// reader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "io/bmp_file.h"
#include "fuzz/fuzz_check.h"
#include "io/decode.h"
#include "io/image_format.h"

using lumiro::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumiro;
  const std::span<const uint8_t> bytes(data, size);
  DecodeOptions options;
  options.dpi = 36;
  options.maxPixels = int64_t{1} << 20;
  options.maxTotalPixels = int64_t{1} << 22;
  DecodeResult result = DecodeBytes(bytes, "input", options);
  std::string unused;
  const bool exactBmp =
      DetectImageFormat(bytes) == ImageFormat::kBmp && CheckBmp(bytes, unused) == 0;
  if (result.status != DecodeStatus::kOk) {
    Check(result.error.starts_with("input: ") && result.pages.empty());
    return 0;
  }
  Check(result.error.empty() && !result.pages.empty());
  const bool several = result.pages.size() > 1;
  int64_t total = 0;
  for (size_t i = 0; i < result.pages.size(); ++i) {
    GreyPage& page = result.pages[i];
    Check(page.name == (several ? "input[" + std::to_string(i + 1) + "]" : "input"));
    // A page refused alone (a PDF page too large at its resolution) keeps
    // its place, with its reason and no pixels.
    if (!page.failure.empty()) {
      Check(page.width == 0 && page.height == 0 && page.grey.empty());
      continue;
    }
    Check(page.width > 0 && page.height > 0);
    Check(page.grey.size() == static_cast<size_t>(page.width) * static_cast<size_t>(page.height));
    Check(PaddedToPageMultiple(page.width) * PaddedToPageMultiple(page.height) <=
          options.maxPixels);
    total += int64_t{page.width} * page.height;
  }
  Check(total <= options.maxTotalPixels);

  if (exactBmp) {
    GreyPage exact;
    std::string error;
    Check(DecodeBmp(bytes, exact, error) == 0);
    Check(result.pages.size() == 1 && result.pages[0].width == exact.width &&
          result.pages[0].height == exact.height && result.pages[0].grey == exact.grey);
  }

  for (GreyPage& page : result.pages) {
    if (!page.failure.empty()) continue;
    const GreyPage original = page;
    const ImportedPage prepared = PrepareGreyPage(std::move(page));
    Check(prepared.width == PaddedToPageMultiple(original.width));
    Check(prepared.height == PaddedToPageMultiple(original.height));
    Check(prepared.threshold >= 0 && prepared.threshold <= 255);
    const size_t w = static_cast<size_t>(prepared.width);
    Check(prepared.grey.size() == w * static_cast<size_t>(prepared.height));
    for (size_t r = 0; r < static_cast<size_t>(prepared.height); ++r) {
      for (size_t c = 0; c < w; ++c) {
        const bool own = r < static_cast<size_t>(original.height) &&
                         c < static_cast<size_t>(original.width);
        const uint8_t want = own ? original.grey[r * static_cast<size_t>(original.width) + c] : 255;
        Check(prepared.grey[r * w + c] == want);
      }
    }
  }
  return 0;
}
