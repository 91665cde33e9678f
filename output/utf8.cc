// utf8.cc - a strict UTF-8 decoder (RFC 3629): the shortest form only, no
// surrogates, nothing above U+10FFFF.
#include "output/utf8.h"

namespace lumiro {

// Decodes one code point by its lead byte, which fixes the length, the first value bits and the
// least value allowed. The position moves one byte at once and past the whole sequence only on
// success, so after a failure the next call retries at the following byte.
CodePoint NextCodePoint(std::string_view text, size_t& pos) {
  const size_t start = pos;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos++);
  if (lead < 0x80) return {lead, text.substr(start, 1), true};
  int length = 0;
  char32_t value = 0, least = 0;
  // C0 and C1 could only begin overlong forms, so they fall through to the malformed case.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return {kReplacementCharacter, text.substr(start, 1), false};
  }
  if (text.size() - start < static_cast<size_t>(length))
    return {kReplacementCharacter, text.substr(start, 1), false};
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(start + static_cast<size_t>(i));
    if ((next & 0xC0u) != 0x80u) return {kReplacementCharacter, text.substr(start, 1), false};
    value = (value << 6) | (next & 0x3Fu);
  }
  // E0 80 AF passes the byte checks but yields 0x2F, below 0x800; F4 90 80 80 yields 0x110000,
  // above the limit.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return {kReplacementCharacter, text.substr(start, 1), false};
  pos = start + static_cast<size_t>(length);
  return {value, text.substr(start, static_cast<size_t>(length)), true};
}

}  // namespace lumiro
