// drawn_text.cc - drawn characters, UTF-8 decoding and encoding.
#include "tools/training/drawn_text.h"

namespace lumiro::training {

// Membership is printable ASCII by range, the rest by search in kExtraCharacters, and the space is
// not drawn. DecodeUtf8 and EncodeUtf8 convert between bytes and code points, sharing no state;
// bad input bytes come back from a round trip as U+FFFD.
bool IsDrawnCharacter(char32_t c) {
  return (c >= 33 && c < 127) ||
         (c >= 128 && kExtraCharacters.find(c) != std::u32string_view::npos);
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    // Continuation bytes the lead announces, and the least code point that
    // needs that many (anything less is an overlong form).
    const int more = lead < 0x80 ? 0 : lead < 0xC2 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    const char32_t least = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes. For é (C3 A9), 0xC3 gives 3, then 3 << 6 | 0x29 is 0xE9.
    char32_t c = more <= 0 ? lead : lead & (0x3F >> more);
    bool valid = more >= 0 && lead < 0xF5 && i + static_cast<size_t>(more) < text.size();
    for (int k = 1; valid && k <= more; ++k) {
      const unsigned char b = byte(i + k);
      valid = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    if (valid && more > 0 && (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)))
      valid = false;
    // Only the lead is skipped, so the bytes after it are tried afresh: E2 41 gives U+FFFD and
    // then "A".
    if (!valid) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<size_t>(more) + 1;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  // The first range that fits gives the shortest form, so 0xE9 becomes C3 A9.
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace lumiro::training
