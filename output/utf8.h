// utf8.h - stepping through UTF-8 text one code point at a time, with
// malformed bytes (stray continuation bytes, truncated or overlong
// sequences, surrogates, values above U+10FFFF) taken one byte at a time.
#ifndef LUMIRO_OUTPUT_UTF8_H
#define LUMIRO_OUTPUT_UTF8_H

#include <cstddef>
#include <string_view>

namespace lumiro {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

struct CodePoint {
  char32_t value = 0;  // kReplacementCharacter for a malformed byte
  std::string_view bytes;  // the bytes it was read from (one for a malformed byte)
  bool valid = true;
};

// The code point starting at text[pos]; advances `pos` past it.  Requires
// pos < text.size().
CodePoint NextCodePoint(std::string_view text, size_t& pos);

}  // namespace lumiro

#endif  // LUMIRO_OUTPUT_UTF8_H
