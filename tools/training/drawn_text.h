// drawn_text.h - the characters a rendered page draws, and UTF-8 text as
// code points and back.
#ifndef LUMIRO_TOOLS_TRAINING_DRAWN_TEXT_H
#define LUMIRO_TOOLS_TRAINING_DRAWN_TEXT_H

#include <string>
#include <string_view>

namespace lumiro::training {

// The characters besides printable ASCII ("!" to "~" and the space) that
// pages draw: typographic quotes, dashes and signs, and the accented letters
// of French, German and Spanish text.
inline constexpr std::u32string_view kExtraCharacters = U"‘’“”–—•§¶©®°éèêàâçôüöäñÉ";

// True for the characters a page draws with ink: "!" to "~" and
// kExtraCharacters.
bool IsDrawnCharacter(char32_t c);

// The code points of UTF-8 text; each byte that does not belong to a valid
// sequence (stray continuation bytes, truncated or overlong sequences,
// surrogates, values past U+10FFFF) gives U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace lumiro::training

#endif  // LUMIRO_TOOLS_TRAINING_DRAWN_TEXT_H
