// glyph_geometry.h - what a glyph's size and place on its line decide.
//
// The 32 x 32 bitmap stretches every glyph to the same size, so it cannot
// tell a full stop from a hyphen, "c" from "C" or "t" from "f".  These rules
// measure a glyph against its line's model (baseline, x-height, ascender
// height), in x-heights, so they hold at any size and resolution:
//  - marks: a full stop is a small blob on the baseline, a comma a small
//    stroke hanging below it, an apostrophe a small stroke high in the line,
//    a hyphen a short flat bar in the middle of the x-height, an underscore
//    a flat bar on the baseline;
//  - stacked pieces: a dot over a short stem is "i" (over a descending stem
//    "j"), two dots ":", a dot over a comma ";", a stroke over a dot "!", a
//    hook over a dot "?", two bars "=";
//  - height: letters whose capital is their small letter enlarged
//    (c o s v w x z p u y) are capitals when they reach well above the
//    x-height; "t" stops short of the ascender height that "f" reaches.
#ifndef LUMIRO_ENGINE_ADAPTIVE_GLYPH_GEOMETRY_H
#define LUMIRO_ENGINE_ADAPTIVE_GLYPH_GEOMETRY_H

#include <string>
#include <string_view>
#include <vector>

namespace lumiro {

// A glyph's box measured against its line, in x-heights.
struct GlyphShape {
  double top = 1.0;     // height of its top above the baseline (a small letter: 1)
  double bottom = 0.0;  // height of its bottom above the baseline (on the line: 0)
  double width = 0.5;
  double Height() const { return top - bottom; }
};

// The shape of a box (page rows top..bottom inclusive, `width` columns) on a
// line whose letters' bottom row is `baseline` and whose x-height is
// `xHeight` rows.
GlyphShape ShapeOf(int top, int bottom, int width, double baseline, double xHeight);

// ".", ",", "'", "-" or "_" when the shape alone makes the glyph that mark,
// else empty.
std::string MarkOf(const GlyphShape& g);

// The character two pieces stacked in one column make ("i", "j", ":", ";",
// "!", "?", "="), or empty when they make none of these.
std::string StackedOf(const GlyphShape& upper, const GlyphShape& lower);

// True when `upper` is an accent (or a dot of a diaeresis) over the letter
// `lower`.
bool AccentOver(const GlyphShape& upper, const GlyphShape& lower);

// The character the network read, with its case (or t/f) taken from the
// height; `ascender` is the line's ascender height in x-heights.
char ByHeight(char read, const GlyphShape& g, double ascender);

// False when the character cannot have this shape on its line: a small
// letter ("n") reaching the ascender height, a capital or figure no higher
// than the x-height, a descender that does not descend or a letter without
// one hanging below the baseline (but Q, J and the italic f).  Other
// characters always fit.
bool FitsLine(char c, const GlyphShape& g, double ascender);

// False when a letter or figure of Times-like roman cannot be as wide as
// `g` (two letters read as one, a letter cut in two); an f hanging below
// the baseline is italic, and as wide as its hook and tail reach; a capital
// lower than the capitals (a small capital) is as much narrower.  Other
// characters always fit.
bool FitsWidth(char c, const GlyphShape& g);

// True when `c` is a capital whose small letter is drawn otherwise (A, B,
// D, E, ... but not C O S U V W X Z) and `g` stands on the baseline about
// as high as the x-height: a small capital, as names and headings are set.
bool FitsAsSmallCapital(char c, const GlyphShape& g);

// A glyph of a line as the word rules see it: its text, whether a space
// follows it, and whether a rule may change it (the network read it).
struct WordGlyph {
  std::string text;
  bool spaceAfter = false;
  bool mayChange = true;
  bool smallCapital = false;  // a capital standing at the x-height (FitsAsSmallCapital)
};

// Numbers whose figures were read as the letters they look like: a run of
// letters and figures (between spaces and signs other than "," and ".")
// that holds only figures and their look-alikes (O o I l B S G Z), with a
// figure 2 to 9 among them or money ("$", "£", "€", "#") before it or "%"
// after it, is all figures: "$S,000.00", "$ISO.OO", "24-CV-0B17",
// "GO-7S%"; so is a run joined to such a number by one dash or slash
// ("GO-75", a range).  A capital that ends the run stays a letter ("room
// 3B").
// Rewrites those glyphs' texts and returns their indices, in order.
std::vector<size_t> FiguresAmongLookAlikes(std::vector<WordGlyph>& glyphs);

// The small letters whose shape at the x-height is that of their capital
// set in small capitals.
inline constexpr std::string_view kSmallCapitalLookAlikes = "cosuvwxz";

// Words in capitals whose small capitals were read as the small letters
// they look like: a word (between spaces) whose letters are capitals,
// two or more, and letters of kSmallCapitalLookAlikes, and no other small
// letter, is all capitals: "SEMENov" is "SEMENOV", "AMIRov," "AMIROV,".  A
// final "s" stays, the plural of an abbreviation ("URLs", "PCs"), unless
// the word holds a small capital ("ACCOUNTs" set in small capitals is
// "ACCOUNTS"); "Sow", "Ox" (one capital) and "vow" stay too.
// Rewrites those glyphs' texts and returns their indices, in order.
std::vector<size_t> CapitalsAmongLookAlikes(std::vector<WordGlyph>& glyphs);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_GLYPH_GEOMETRY_H
