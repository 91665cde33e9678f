// xml_text.cc - XML escaping.
#include "output/xml_text.h"

#include "output/utf8.h"

namespace lumiro {
namespace {

// True for the code points an XML 1.0 document may hold.
bool XmlAllows(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

std::string XmlEscape(std::string_view text) {
  std::string out;
  // A lower bound only: "&" grows from one byte to five.
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const CodePoint cp = NextCodePoint(text, pos);
    switch (cp.value) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // The valid test is needed because a malformed byte carries the value U+FFFD, which
      // XmlAllows accepts; without it the raw byte would be copied. A well-formed but forbidden
      // U+0001 is replaced too.
      default: out += cp.valid && XmlAllows(cp.value) ? cp.bytes : kReplacementUtf8;
    }
  }
  return out;
}

}  // namespace lumiro
