// adaptive_classes.cc - the class table of adaptive reading's network and
// the geometry it is given.
#include "engine/adaptive/adaptive_classes.h"

#include <algorithm>
#include <array>
#include <string>
#include <string>
#include <vector>

namespace lumiro {
namespace {

// The characters after the ASCII ones, as code points and UTF-8.
constexpr std::array<char32_t, 24> kExtraCodes = {
    U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2013', U'\u2014', U'\u2022', U'\u00A7',
    U'\u00B6', U'\u00A9', U'\u00AE', U'\u00B0', U'\u00E9', U'\u00E8', U'\u00EA', U'\u00E0',
    U'\u00E2', U'\u00E7', U'\u00F4', U'\u00FC', U'\u00F6', U'\u00E4', U'\u00F1', U'\u00C9'};
// '~' is 126 and '!' is 33, so this is 94; it is also the class index of the first entry of
// kExtraCodes.
constexpr int kAscii = '~' - '!' + 1;

// Builds the one-, two- or three-byte form, which reaches U+FFFF; there is no four-byte form for
// higher code points. U+00E9 gives C3 A9, and U+2014 gives E2 80 94.
std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Built once, on the first call, and never changed after, so the views AdaptiveClassText hands out
// stay valid. The order must match the arithmetic in AdaptiveClassOf.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (char32_t c = U'!'; c <= U'~'; ++c) t.push_back(Utf8(c));
    for (char32_t c : kExtraCodes) t.push_back(Utf8(c));
    return t;
  }();
  return texts;
}

}  // namespace

int AdaptiveClassCount() { return kAscii + static_cast<int>(kExtraCodes.size()); }

int AdaptiveOutputCount() { return AdaptiveClassCount() + 1; }

int RejectOutput() { return AdaptiveClassCount(); }

std::string_view AdaptiveClassText(int j) { return Texts()[static_cast<size_t>(j)]; }

// Inverse of AdaptiveClassText: 'A' is 65 - 33 = 32, U+2019 is 94 + 1 = 95, and a space is -1.
int AdaptiveClassOf(char32_t c) {
  if (c >= U'!' && c <= U'~') return static_cast<int>(c - U'!');
  const auto it = std::find(kExtraCodes.begin(), kExtraCodes.end(), c);
  return it == kExtraCodes.end() ? -1 : kAscii + static_cast<int>(it - kExtraCodes.begin());
}

bool IsQuoteOrDash(std::string_view text) {
  return text == "\u2018" || text == "\u2019" || text == "\u201C" || text == "\u201D" ||
         text == "\u2013" || text == "\u2014";
}

std::string OutputText(bool adaptiveClasses, int j) {
  if (!adaptiveClasses) return std::string(1, static_cast<char>('0' + j));
  // The reject output, index 118, ends here as empty text and never reaches the table.
  if (j < 0 || j >= AdaptiveClassCount()) return {};
  return std::string(AdaptiveClassText(j));
}

// Only the two sizes are compared: 342 inputs and 119 outputs.
bool IsAdaptiveNetwork(const CNeuralNet& net) {
  return net.NumInputs() == kAdaptiveInputs && net.NumOutputs() == AdaptiveOutputCount();
}

void GeometryInputs(const ComponentBox& box, int64_t inkPixels, double baseline, double xHeight,
                    double ascender, std::span<double, kGeometryInputs> out) {
  const double xh = xHeight;
  const double area = static_cast<double>(box.Height()) * static_cast<double>(box.Width());
  // Rows grow downwards and the baseline row itself holds ink, hence the + 1. With baseline 100,
  // x-height 20 and top 81 this is 20 / 20 = 1, so out[2] is 0 for a plain small letter; a bottom
  // at row 106 gives -0.3.
  const double top = (baseline - box.top + 1.0) / xh;  // the height its top reaches
  const double bottom = (baseline - box.bottom) / xh;
  out[0] = box.Height() / xh / 2.0;
  out[1] = box.Width() / xh / 2.0;
  out[2] = top - 1.0;
  out[3] = bottom;
  out[4] = area > 0.0 ? static_cast<double>(inkPixels) / area : 0.0;
  out[5] = ascender / xh - 1.0;
  // Keeps extreme shapes in range: a stroke ten x-heights wide would give 5 and is passed as 2.
  for (double& v : out) v = std::clamp(v, -2.0, 2.0);
}

}  // namespace lumiro
