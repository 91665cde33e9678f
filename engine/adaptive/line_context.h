// line_context.h - what every step of reading a line glyph by glyph shares:
// the ink of a glyph, the glyph as the steps read it, and the line context
// (the network, the page's layout, the line's model and the rankings of the
// inks read on the line so far).
//
// The steps (glyph_line_reader.h) each take the context and the line's
// glyphs: glyph_grouping (the glyphs and how each is read), glyph_reading
// (the network's reading of an ink, here as the context's own), glyph_cuts,
// glyph_joins, word_spaces, word_rules and word_spelling.
#ifndef LUMIRO_ENGINE_ADAPTIVE_LINE_CONTEXT_H
#define LUMIRO_ENGINE_ADAPTIVE_LINE_CONTEXT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/adaptive/glyph_geometry.h"
#include "engine/adaptive/page_layout.h"
#include "engine/core/character_input.h"
#include "engine/core/page_result.h"
#include "engine/core/ranking.h"
#include "engine/core/rules.h"
#include "image/component_box.h"
#include "image/ink_components.h"
#include "nn/neural_net.h"

namespace lumiro {

// Measures every step holds a glyph to.
inline constexpr double kMinSpace = 0.2;         // x-heights: no word gap is narrower
inline constexpr double kSure = 0.6;           // a winning output below this is unsure
inline constexpr double kWidest = 2.3;         // no character is wider (x-heights)
inline constexpr double kContextMisfit = 1.0;  // score penalty of a capital inside a small word

// Ink of a glyph or a piece of one: runs in page rows and columns.
struct Ink {
  ComponentBox box;
  std::vector<InkRun> runs;
};

struct Glyph {
  std::vector<int> pieces;  // layout pieces, by top
  ComponentBox box;
  std::string text;
  Rule rule = Rule::kNone;
  bool network = false;     // read by the network (ink holds what it read)
  Ink ink;
  Ranking rank;
  double score = 0.0;       // log of the winning output, less misfit penalties
  bool misfit = false;      // its reading's height, depth or width does not fit the line
  bool dotted = false;      // a lone dot stands over the ink read (an i or j in it)
  bool space = false;
  Repair repair = Repair::kNone;
};

// The ink of two glyphs read as one.
Ink Together(const Ink& a, const Ink& b);

// What reading a line does differently with the two networks a glyph may
// be read with, decided once from the network: the recognition network (75
// outputs, "0" to "z") sees a glyph's bitmap alone and the line's geometry
// rules settle its answer; adaptive reading's own network
// (adaptive_classes.h) is shown every glyph whole with its geometry.
struct NetworkTraits {
  // Its classes are adaptive reading's own (AdaptiveClassText), ranked
  // without the "not one character" output, and its answer stands without
  // the height rules (glyph_reading).
  bool ownClasses = false;
  // Its inputs hold the glyph's geometry on the line besides the features
  // (glyph_reading).
  bool seesGeometry = false;
  // Marks, stacked pieces and accents are told by their shapes rather than
  // read whole (glyph_grouping).
  bool shapesTellMarks = true;
  // A reading as an accented letter or a rare sign is cut when its pieces
  // read better (glyph_cuts, glyph_joins).
  bool cutsRareReadings = false;
  // Glyphs whose boxes overlap side by side are tried as one (glyph_joins).
  bool joinsOverlapping = false;
  // Capitals among small-capital look-alikes, figures among look-alike
  // letters (word_rules).
  bool readsLookAlikeWords = false;
  // The lexicon's corrections (word_spelling).
  bool spells = false;

  static NetworkTraits Of(const CNeuralNet& net);
};

class CLineContext {
 public:
  CLineContext(const CNeuralNet& net, const PageLayout& layout, int threshold);

  // The line the steps read next, with its model.  `line` must outlive the
  // steps that read it.
  void SetLine(const TextLine& line);
  const TextLine& Line() const { return *m_line; }
  // The line's ascender height in x-heights.
  double Ascender() const { return m_ascender; }
  // What the line's steps do differently for this network.
  const NetworkTraits& Traits() const { return m_traits; }
  const CNeuralNet& Network() const { return m_net; }
  const PageLayout& Layout() const { return m_layout; }

  const InkPiece& Piece(int i) const { return m_layout.pieces[static_cast<size_t>(i)]; }
  // A box's shape against the line's model.
  GlyphShape Shape(const ComponentBox& b) const;
  // Takes the ink of `pieces` as the glyph's ink.
  void UseInk(Glyph& g, const std::vector<int>& pieces) const;
  // Glyphs [from, to) as one, not yet read: the ink of every glyph
  // (`network`: all of them read by the network, whose ink may be part of
  // their pieces' ink) or of all their pieces.
  Glyph Joined(const std::vector<Glyph>& glyphs, size_t from, size_t to, bool network) const;
  // A glyph read by the network without confidence, or wider than any
  // character.
  bool Doubtful(const Glyph& g) const;
  // A capital right after a small letter, inside a word: more often two
  // letters that touch ("ld" read as "M", "rn" as "m" is the other kind).
  bool CapitalInWord(const Glyph& g, const Glyph* previous) const;
  // A reading that two touching letters often take ("ri" as "ñ", "ti" as
  // "ü", "an" as "="): an accented letter or a sign seldom printed.  Such a
  // glyph is cut when its pieces read better.
  bool RareReading(const Glyph& g) const;

  // The network's reading of inks (glyph_reading.cc).
  //
  // The network's inputs for an ink: its features and, for the adaptive
  // network, its geometry on the line.  All 0 when the bitmap cannot be made.
  void Inputs(const Ink& ink, std::span<double> inputs);
  // The rankings of inks, each read once per line: the lexicon's second
  // reading of a word meets the cuts and joins its first reading tried.
  std::vector<Ranking> Classify(const std::vector<const Ink*>& all);
  // Text, rule and score of a glyph from its ranking.
  void Settle(Glyph& g, const Ranking& rank) const;
  // Classifies and settles the glyphs.
  void ReadGlyphs(const std::vector<Glyph*>& glyphs);
  // Forgets the rankings of the inks read so far (before the next line).
  void Forget() { m_seen.clear(); }

 private:
  // What identifies an ink read against the line's model: its box, a hash
  // of its runs, its pixels, and the model's x-height and baseline at its
  // middle.
  struct Seen {
    int top, bottom, left, right;
    size_t runs;  // the hash
    int64_t pixels;
    double xHeight, baseline;
    bool operator==(const Seen&) const = default;
  };
  struct SeenHash {
    size_t operator()(const Seen& s) const {
      size_t h = std::hash<int64_t>{}(s.pixels);
      for (const int64_t v : {int64_t{s.top}, int64_t{s.bottom}, int64_t{s.left}, int64_t{s.right},
                              static_cast<int64_t>(s.runs)})
        h = h * 1000003u ^ std::hash<int64_t>{}(v);
      return h ^ std::hash<double>{}(s.xHeight) ^ (std::hash<double>{}(s.baseline) << 1);
    }
  };
  Seen SeenOf(const Ink& ink) const;
  std::vector<Ranking> ClassifyNow(const std::vector<const Ink*>& inks);

  const CNeuralNet& m_net;
  const PageLayout& m_layout;
  const int m_threshold;
  const NetworkTraits m_traits;
  const TextLine* m_line = nullptr;
  double m_ascender = 1.45;
  CCharacterInput m_input;
  CNeuralNet::Workspace m_work;
  std::vector<double> m_features, m_outputs;
  std::vector<uint8_t> m_buffer;
  std::unordered_map<Seen, Ranking, SeenHash> m_seen;
};

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_LINE_CONTEXT_H
