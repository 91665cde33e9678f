// fuzz_text_image.cc - libFuzzer target: the text image reader.
//
// Every input is taken for the text of a text image file.  The reader either
// gives a page of height x width values (at most kMaxPagePixels) and no
// message, or refuses it with a message and an empty page; a value it cannot
// read is reported at a position inside the page.  The same text read from
// a file gives the same answer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "io/text_image_file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_file.h"

using lumiro::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumiro;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TextImage image;
  const TextImageResult r = ParseTextImage(text, image);
  if (r.status == TextImageStatus::kOk) {
    Check(r.message.empty());
    Check(image.height >= 1 && image.width >= 1);
    Check(int64_t{image.height} * image.width <= kMaxPagePixels);
    Check(image.pixels.size() ==
          static_cast<size_t>(image.height) * static_cast<size_t>(image.width));
  } else {
    Check(!r.message.empty());
    Check(image.pixels.empty() && image.height == 0 && image.width == 0);
    if (r.status == TextImageStatus::kBadValue) {
      Check(r.errorRow >= 0 && r.errorCol >= 0);
      Check(r.message.find("Error reading file at (" + std::to_string(r.errorRow) + "," +
                           std::to_string(r.errorCol) + ")") == 0);
    }
  }

  static fuzz::CMemoryFile file("charx.txt");
  file.Write(std::span<const uint8_t>(data, size));
  TextImage fromFile;
  const TextImageResult f = ReadTextImage(file.Path(), fromFile);
  Check(f.status == r.status && f.message == r.message);
  Check(fromFile.height == image.height && fromFile.width == image.width);
  Check(fromFile.pixels == image.pixels);
  return 0;
}
