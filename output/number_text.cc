// number_text.cc - fixed-point numbers through std::to_chars (locale-free).
#include "output/number_text.h"

#include <array>
#include <charconv>

namespace lumiro {

std::string FixedText(double value, int decimals, bool trim) {
  std::array<char, 400> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed, decimals);
  // A value too long for the buffer yields "0" rather than partial digits.
  std::string text = ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
  // Without a point the zeros are significant: "100" must not become "1".
  if (trim && text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // Runs after trimming, so it must match "-0" as well as "-0.000".
  if (text.front() == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
    text.erase(0, 1);  // "-0.000" is zero
  return text;
}

}  // namespace lumiro
