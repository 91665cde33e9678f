// fuzz_recognize.cc - libFuzzer target: a whole recognition run.
//
// The first byte of an input chooses the import threshold the run uses (the
// last few bytes values stand for thresholds outside 0..255); the rest is
// the text image file.  RecognizeText runs on it with a network of zero
// weights, so every page the reader accepts goes through separation, the
// character images, features, the network, the rules and the writing pass:
// odd pages (one pixel high or wide, one long line, values outside 0..255)
// must end with a status of 0, 1 or -1 and leave the mark tables cleared.
// The same page is then read adaptively (with a network of zero weights every
// glyph is doubtful, so the cuts and joins run everywhere): the read must
// succeed and every character's box lie inside the page.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "engine/recognize_text.h"
#include "engine/recognizer.h"
#include "io/text_image_file.h"
#include "io/result_file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_file.h"
#include "tests/recording_platform.h"

namespace {

using lumiro::fuzz::Check;

constexpr int kOddThresholds[] = {INT_MIN, -1, 256, 1000, INT_MAX, 0, 255, 128};

// CPlatform, files and result sink, made once.
struct Setup {
  lumiro::CRecordingPlatform platform;
  lumiro::CPlatformScope scope{platform};
  lumiro::fuzz::CMemoryFile page{"charx.txt"};
  lumiro::fuzz::CMemoryFile weights{"weights.nn"};
  std::FILE* sink = std::fopen("/dev/null", "w");

  Setup() {
    Check(sink != nullptr);
    lumiro::SetDiagnosticStream(nullptr);
    lumiro::SetErrorStream(nullptr);
    std::string text = "336 205 75\n";
    const int values = 336 * 205 + 205 + 205 * 75 + 75;
    for (int k = 0; k < values; ++k) text += "0 ";
    weights.Write(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumiro;
  static Setup setup;
  if (size == 0) return 0;
  const uint8_t first = data[0];
  const int threshold = first < 248 ? first : kOddThresholds[first - 248];
  setup.page.Write(std::span<const uint8_t>(data + 1, size - 1));

  CNullProgress progress;
  const int status = RecognizeText(setup.page.Path(), setup.weights.Path(), threshold, progress,
                                   ResultTarget{"", setup.sink});
  Check(status == 0 || status == 1 || status == -1);
  setup.platform.messages.clear();

  TextImage image;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (ParseTextImage(text, image).status == TextImageStatus::kOk && image.height > 0 &&
      image.width > 0) {
    static const CRecognizer recognizer;  // zero weights
    ReadOptions options;
    options.reading = Reading::kAdaptive;
    const PageResult result =
        recognizer.Read(PageView::Of(std::span<const int32_t>(image.pixels), image.height, image.width),
                        threshold, nullptr, options);
    Check(result.Ok());
    for (const CharacterResult& c : result.characters)
      Check(c.box.top >= 0 && c.box.left >= 0 && c.box.top <= c.box.bottom &&
            c.box.left <= c.box.right && c.box.bottom < image.height && c.box.right < image.width);
  }
  return 0;
}
