// xml_text.h - text as XML character data or an attribute value, for the
// XML formats (hOCR, ALTO).
#ifndef LUMIRO_OUTPUT_XML_TEXT_H
#define LUMIRO_OUTPUT_XML_TEXT_H

#include <string>
#include <string_view>

namespace lumiro {

// `text` with & < > " ' as entities; malformed UTF-8 and code points that
// XML 1.0 forbids become U+FFFD, one for one, so glyph counts hold.
std::string XmlEscape(std::string_view text);

}  // namespace lumiro

#endif  // LUMIRO_OUTPUT_XML_TEXT_H
