// fuzz_bmp_import.cc - libFuzzer target: the bitmap import in memory.
//
// Every input is taken for a BMP file.  PreparePage decodes it, enlarges it
// with white to multiples of 16 and computes the threshold, or refuses it
// with a message.  A page it accepts must have the promised shape and must
// survive the way to the recognition run: formatted as the import writes the
// text image file and parsed by the recognition's reader, every pixel is ink
// exactly when it is darker than the threshold.  The decoder's plain page,
// encoded and decoded again, comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "io/bmp_file.h"
#include "io/bmp_import.h"
#include "io/text_image_file.h"
#include "fuzz/fuzz_check.h"

using lumiro::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumiro;
  const std::span<const uint8_t> file(data, size);
  ImportedPage page;
  std::string error;
  if (PreparePage(file, page, error) != 0) {
    Check(!error.empty() && page.grey.empty());
    return 0;
  }
  Check(page.height >= 16 && page.width >= 16);
  Check(page.height % 16 == 0 && page.width % 16 == 0);
  Check(int64_t{page.height} * page.width <= kMaxPagePixels);
  Check(page.grey.size() == static_cast<size_t>(page.height) * static_cast<size_t>(page.width));
  Check(page.threshold >= 0 && page.threshold <= 255);

  if (page.grey.size() <= (size_t{1} << 18)) {
    const std::string text =
        FormatTextImage(page.grey.data(), page.height, page.width, page.threshold);
    Check(text.size() == TextImageTextSize(page.height, page.width));
    TextImage back;
    Check(ParseTextImage(text, back).status == TextImageStatus::kOk);
    Check(back.height == page.height && back.width == page.width);
    for (size_t i = 0; i < page.grey.size(); ++i) {
      Check(back.pixels[i] == (page.grey[i] < page.threshold ? 0 : 255));
    }
  }

  GreyPage plain;
  Check(DecodeBmp(file, plain, error) == 0);  // the padded page passed
  Check(plain.width <= page.width && plain.height <= page.height);
  GreyPage again;
  Check(DecodeBmp(EncodeBmp(plain), again, error) == 0);
  Check(again.width == plain.width && again.height == plain.height);
  Check(again.grey == plain.grey);
  return 0;
}
